// Renders a track plan to mono samples: a soft musical bed with a mark at every cue.
#pragma once

#include <vector>

#include "trackgen/plan.h"

namespace lirik::trackgen {

inline constexpr int k_sample_rate = 22050;

// Samples in -1..1; the same plan gives the same samples, bit for bit.
std::vector<float> render(const TrackPlan& plan);

}  // namespace lirik::trackgen
