// Where a cue shows on the song's own time line. The pointers follow the player's clock, which
// counts frames: in player frame n (the first frame of the player screen is 1) the clock reads
// 2 (n - 1) mover units x 0.01667 s, the marker and the cursor read it after the samplers in the
// same frame, and a cue at T acts on the first frame whose clock exceeds T. The track starts
// with the player: the mixer's block of frame 1 holds its first 1/30 s, so frame n is shown
// (n - 1) / 30 s into the song. That is the time every export gives, and the film's too.
#pragma once

#include "runtime/layout.h"

namespace lirik::timings {

inline constexpr int k_fps = k_frames_per_second;

// The clock the pointers read in player frame n, with no pause.
double clock_in_frame(long frame);

// The first player frame whose clock exceeds `cue` (strictly, as the pointers compare).
long first_frame_past(double cue);

// Seconds into the song at which player frame n is shown.
constexpr double frame_time(long frame) {
    return static_cast<double>(frame - 1) / k_fps;
}

// The player frame shown at `seconds` into the song: the first one at or after it.
long frame_at(double seconds);

}  // namespace lirik::timings
