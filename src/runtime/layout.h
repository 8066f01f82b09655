// The app's frame rate and the size of its layout: every timing is a count of these frames, and
// a screen, its view and the display start at this size in layout units.
#pragma once

namespace lirik {

inline constexpr int k_frames_per_second = 30;
inline constexpr int k_layout_width = 850;
inline constexpr int k_layout_height = 500;

}  // namespace lirik
