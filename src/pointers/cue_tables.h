// What the pointers share: where they start, how far a cue moves them, and which of them the
// player shows for a slot.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "content/pack.h"
#include "core/globals.h"
#include "runtime/geometry.h"

namespace lirik::pointers {

// One line pitch above group A's first line (310), so the first cue brings the band onto it.
inline constexpr Point k_marker_start{0, 260};
// Centred on the row above group B's first line (rows sit 34 units above the lines).
inline constexpr Point k_cursor_start{425, 86};

inline constexpr double k_line_step = 50;  // one line of group A per cue
inline constexpr int k_marker_flags = 70;  // a1 .. a70

// The marker's band is drawn behind the lyric sheet (depth 0), the cursor in front of it.
inline constexpr int k_marker_depth = 5;
inline constexpr int k_cursor_depth = -5;

inline constexpr double k_marker_height = 50;  // the band covers one line of group A
inline constexpr double k_cursor_height = 34;  // drawn down from its row to its line

// The last cue in table order whose time the clock exceeds; none before the first.
std::optional<std::size_t> last_passed(const std::vector<content::WordCue>& cues, double waktu);

enum class Pointer { marker, cursor };

// The pointer the player shows for a slot: the marker where the slot has line cues, the cursor
// on layout group B, where its rows are the drawn lines.
std::optional<Pointer> shown_pointer(const content::Pack& pack, int slot);

// The first selected listed slot that shows a pointer, with that pointer.
struct Followed {
    int slot = 0;
    Pointer pointer = Pointer::marker;
};
std::optional<Followed> followed_pointer(const content::Pack& pack, const core::Globals& g);

}  // namespace lirik::pointers
