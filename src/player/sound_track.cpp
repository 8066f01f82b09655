/*
 * Each step overwrites the shared clock with the mover's position times a factor; nothing
 * accumulates here.
 */
#include "player/sound_track.h"

#include "core/state.h"
#include "player/clock.h"
#include "runtime/context.h"

namespace lirik::player {

void sound_track::on_step(Context& ctx) {
    core::globals(ctx).waktu = mover_position(ctx) * k_fast_clock_factor;
}

}  // namespace lirik::player
