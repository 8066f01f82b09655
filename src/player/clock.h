// What the clock samplers share: the clock mover's position, and the two factors that turn a
// position into seconds.
#pragma once

#include "runtime/context.h"

namespace lirik::player {

inline constexpr double k_mover_speed = 2;  // units per running frame

// Seconds per unit of the mover's position: two units a frame make 0.03334 s, 0.02 % fast.
inline constexpr double k_clock_factor = 0.01667;
// The same for the sampler that runs 0.2 % fast.
inline constexpr double k_fast_clock_factor = 0.0167;

// Where the clock mover stands before this frame's movement; 0 on a screen without one.
double mover_position(const Context& ctx);

}  // namespace lirik::player
