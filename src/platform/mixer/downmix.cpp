/*
 * Folds planar samples into interleaved stereo: three to eight channels are summed through a gain
 * table indexed by channel count, and other counts are copied straight from the first planes.
 */
#include "platform/mixer/downmix.h"

#include <algorithm>
#include <array>

namespace lirik::mixer {

namespace {

constexpr float k_half_power = 0.70710678F;  // -3 dB

// What each channel gives the left and the right, by channel count, in the codec's order.
struct Side {
    float left, right;
};
// BC's 0.5 on both sides gives 0.25 + 0.25, half the power in total, as SL gives on one side.
constexpr Side L{1, 0}, R{0, 1}, C{k_half_power, k_half_power}, SL{k_half_power, 0},
    SR{0, k_half_power}, BC{0.5F, 0.5F}, LFE{0, 0};
constexpr int k_most_placed = 8;
// Rows 0 to 2 stay empty because those counts return before the lookup.
constexpr std::array<std::array<Side, k_most_placed>, k_most_placed + 1> k_sides{{
    {},
    {},
    {},
    {{L, C, R}},
    {{L, R, SL, SR}},
    {{L, C, R, SL, SR}},
    {{L, C, R, SL, SR, LFE}},
    {{L, C, R, SL, SR, BC, LFE}},
    {{L, C, R, SL, SR, SL, SR, LFE}},
}};

}  // namespace

void downmix_to_stereo(float* const* planes, int channels, int frames, float* out) {
    // This test also keeps the index into k_sides in range; samples copied here are not clamped.
    if (channels <= 2 || channels > k_most_placed) {
        const float* left = planes[0];
        const float* right = channels > 1 ? planes[1] : planes[0];
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
        return;
    }
    const auto& sides = k_sides[static_cast<std::size_t>(channels)];
    for (int i = 0; i < frames; ++i) {
        float l = 0, r = 0;
        for (int c = 0; c < channels; ++c) {
            const float v = planes[c][i];
            l += v * sides[static_cast<std::size_t>(c)].left;
            r += v * sides[static_cast<std::size_t>(c)].right;
        }
        // Six channels all at 0.5 sum to 0.5 * (1 + 0.707 + 0.707), about 1.21 a side, so 1 is
        // written.
        out[2 * i] = std::clamp(l, -1.0F, 1.0F);
        out[2 * i + 1] = std::clamp(r, -1.0F, 1.0F);
    }
}

}  // namespace lirik::mixer
