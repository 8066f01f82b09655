#include "player/clock_mover.h"

#include "core/state.h"
#include "player/clock.h"
#include "runtime/context.h"

namespace lirik::player {

// The runtime moves it after every step handler, so a pause stops it in the same frame.
void ClockMover::on_step(Context& ctx) {
    hspeed = core::globals(ctx).running() ? k_mover_speed : 0;
}

}  // namespace lirik::player
