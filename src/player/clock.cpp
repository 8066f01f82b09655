#include "player/clock.h"

#include "runtime/entity.h"

namespace lirik::player {

double mover_position(const Context& ctx) {
    const Entity* mover = ctx.find_first(k_clock_mover);
    return mover ? mover->x : 0;
}

}  // namespace lirik::player
