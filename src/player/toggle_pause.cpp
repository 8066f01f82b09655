/*
 * Flips the run flag, then tests its new value, so script0 runs on pausing but not on resuming.
 */
#include "player/toggle_pause.h"

#include "core/script0.h"
#include "core/state.h"

namespace lirik::player {

void toggle_pause(Context& ctx) {
    core::Globals& g = core::globals(ctx);
    g.jalan = g.paused() ? 0 : 1;
    if (g.paused()) core::script0(ctx);
}

}  // namespace lirik::player
