// The slot catalogue: every per-song table of the app is keyed by a slot from 1 to 30.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lirik::core {

inline constexpr int k_first_slot = 1;
inline constexpr int k_last_slot = 30;
inline constexpr int k_last_listed_slot = 25;
inline constexpr int k_listed_tracks = 25;  // track numbers 0..24

// Which flags a song button writes when it is released (see `song_button`).
enum class ButtonGroup { a, b, c };

// How a lyric sheet lays out its block: first line top and pitch.
enum class LayoutGroup { a, b };

struct SlotInfo {
    int slot;
    std::string_view track;        // audio asset the slot's sheet plays
    std::optional<int> row_y;      // top of the list row; none for dormant slots
    bool made_by_list_code;        // a creation code of the list screen makes its button
    ButtonGroup group;
    bool nudged;                   // the button's creation moves it 2 units up
    std::optional<LayoutGroup> layout;  // lyric sheet layout; none for dormant slots
    bool has_line_cues;            // slots 1-20
    bool has_whole_seconds;        // slots 22-25: whole-second entries in the marker's place
    bool has_word_cues;            // slots 1-25
    bool has_page_steps;           // slots 2-25 (17 and 24 hold an empty block)
    bool has_captions;             // slots 26-30

    bool listed() const { return slot <= k_last_listed_slot; }
};

namespace detail {
using enum ButtonGroup;
inline constexpr auto A = LayoutGroup::a;
inline constexpr auto B = LayoutGroup::b;
inline constexpr std::nullopt_t none = std::nullopt;
}  // namespace detail

// clang-format off
inline constexpr std::array<SlotInfo, 30> k_catalogue = [] {
    using namespace detail;
    return std::array<SlotInfo, 30>{{
    //  slot track      row y  list code group nudge layout line  whole  word   page   captions
        {1,  "sound10", 153,  true,  c, true,  A,    true,  false, true,  false, false},
        {2,  "sound11", 231,  true,  a, true,  A,    true,  false, true,  true,  false},
        {3,  "sound12", 309,  true,  b, true,  A,    true,  false, true,  true,  false},
        {4,  "sound13", 388,  true,  a, true,  A,    true,  false, true,  true,  false},
        {5,  "sound14", 466,  true,  a, true,  A,    true,  false, true,  true,  false},
        {6,  "sound15", 544,  true,  a, true,  A,    true,  false, true,  true,  false},
        {7,  "sound16", 622,  true,  a, true,  A,    true,  false, true,  true,  false},
        {8,  "sound17", 700,  true,  a, true,  A,    true,  false, true,  true,  false},
        {9,  "sound18", 778,  true,  a, true,  A,    true,  false, true,  true,  false},
        {10, "sound19", 856,  true,  a, true,  A,    true,  false, true,  true,  false},
        {11, "sound20", 934,  true,  a, true,  A,    true,  false, true,  true,  false},
        {12, "sound21", 1012, true,  b, true,  A,    true,  false, true,  true,  false},
        {13, "sound22", 1090, true,  a, true,  A,    true,  false, true,  true,  false},
        {14, "sound23", 1168, true,  a, true,  A,    true,  false, true,  true,  false},
        {15, "sound24", 1246, true,  b, false, A,    true,  false, true,  true,  false},
        {16, "sound25", 1324, true,  c, true,  A,    true,  false, true,  true,  false},
        {17, "sound26", 1402, true,  a, true,  A,    true,  false, true,  true,  false},
        {18, "sound27", 1480, true,  a, true,  A,    true,  false, true,  true,  false},
        {19, "sound30", 1558, true,  a, true,  A,    true,  false, true,  true,  false},
        {20, "sound31", 1636, true,  a, true,  A,    true,  false, true,  true,  false},
        {21, "sound32", 1714, false, b, false, B,    false, false, true,  true,  false},
        {22, "sound33", 1792, true,  b, true,  B,    false, true,  true,  true,  false},
        {23, "sound34", 1870, true,  a, true,  B,    false, true,  true,  true,  false},
        {24, "sound35", 1948, true,  a, true,  B,    false, true,  true,  true,  false},
        {25, "sound36", 2026, true,  b, true,  B,    false, true,  true,  true,  false},
        {26, "sound27", none, false, a, true,  none, false, false, false, false, true},
        {27, "sound28", none, false, b, true,  none, false, false, false, false, true},
        {28, "sound29", none, false, b, true,  none, false, false, false, false, true},
        {29, "sound37", none, false, b, true,  none, false, false, false, false, true},
        {30, "sound38", none, false, c, true,  none, false, false, false, false, true},
    }};
}();
// clang-format on

inline constexpr const SlotInfo& slot_info(int slot) {
    return k_catalogue.at(static_cast<std::size_t>(slot - 1));
}

// Tracks 0..24 are the tracks of slots 1..25 in slot order; the list set-up and the
// resynchroniser address them by these numbers.
inline constexpr std::string_view listed_track(int track_number) {
    return slot_info(track_number + 1).track;
}

}  // namespace lirik::core
