#include "timings/song_clock.h"

#include <algorithm>
#include <cmath>

#include "player/clock.h"
#include "runtime/value.h"

namespace lirik::timings {

double clock_in_frame(long frame) {
    // The mover's position is a sum of whole steps, exact in a double; the sampler multiplies.
    const double position = player::k_mover_speed * static_cast<double>(frame - 1);
    return position * player::k_clock_factor;
}

long first_frame_past(double cue) {
    const double per_frame = player::k_mover_speed * player::k_clock_factor;
    long frame = std::max(1L, static_cast<long>(std::floor(cue / per_frame)));
    while (frame > 1 && gt(clock_in_frame(frame - 1), cue))
        --frame;
    while (!gt(clock_in_frame(frame), cue))
        ++frame;
    return frame;
}

long frame_at(double seconds) {
    return static_cast<long>(std::ceil(seconds * k_fps - 1e-6)) + 1;
}

}  // namespace lirik::timings
