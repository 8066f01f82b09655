#include "player/clock.h"

#include "player/object46.h"
#include "runtime/entity.h"

namespace lirik::player {

double mover_position(const Context& ctx) {
    const Entity* mover = ctx.find_first(object46::kind_name);
    return mover ? mover->x : 0;
}

}  // namespace lirik::player
