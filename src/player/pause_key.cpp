#include "player/pause_key.h"

#include "core/state.h"
#include "player/toggle_pause.h"
#include "runtime/context.h"
#include "runtime/input.h"

namespace lirik::player {

void PauseKey::on_create(Context&) {
    set_timer(k_timer, k_second);
}

// Fired while paused, the timer goes idle; only a resume through the key starts it again.
void PauseKey::on_timer(Context& ctx, int) {
    core::Globals& g = core::globals(ctx);
    if (!g.running()) return;
    g.gerak += 1;
    set_timer(k_timer, k_second);
}

// A resume restarts the count, dropping the part of a second run before the pause.
void PauseKey::on_key_release(Context& ctx, int key) {
    if (key != k_key_pause) return;
    core::Globals& g = core::globals(ctx);
    if (g.paused()) set_timer(k_timer, k_second);
    toggle_pause(ctx);
}

}  // namespace lirik::player
