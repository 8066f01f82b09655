/*
 * Overwrites `waktu` each step from the mover's position: 60 units, 30 running frames, give 1.002
 * s.
 */
#include "player/coarse_sampler.h"

#include "core/state.h"
#include "player/clock.h"
#include "runtime/context.h"

namespace lirik::player {

void CoarseSampler::on_step(Context& ctx) {
    core::globals(ctx).waktu = mover_position(ctx) * k_fast_clock_factor;
}

}  // namespace lirik::player
