/*
 * Looks the clock mover up by kind at each call, keeping no pointer to it.
 */
#include "player/clock.h"

#include "player/clock_mover.h"
#include "runtime/entity.h"

namespace lirik::player {

double mover_position(const Context& ctx) {
    const Entity* mover = ctx.find_first(ClockMover::kind_name);
    return mover ? mover->x : 0;
}

}  // namespace lirik::player
