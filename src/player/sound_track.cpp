#include "player/sound_track.h"

#include "core/globals.h"
#include "player/clock.h"
#include "runtime/context.h"

namespace lirik::player {

void sound_track::on_step(Context& ctx) {
    ctx.globals().waktu = mover_position(ctx) * k_fast_clock_factor;
}

}  // namespace lirik::player
