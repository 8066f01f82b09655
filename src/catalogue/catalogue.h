// The slot catalogue: every per-song fact of the app, keyed by a slot from 1 to 30. Every count,
// range and carrier that the loader, the checker and the kinds use is derived from this table.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace lirik::catalogue {

// Which flags a song button writes when it is released (see `song_button`).
enum class ButtonGroup { a, b, c };

// How a lyric sheet lays out its block: first line top and pitch.
enum class LayoutGroup { a, b };

struct SlotInfo {
    int slot;
    std::string_view track;    // audio asset the slot's sheet plays
    std::optional<int> row_y;  // top of the list row; none for dormant slots
    bool made_by_list_code;    // a creation code of the list screen makes its button
    ButtonGroup group;
    bool nudged;                        // the button's creation moves it 2 units up
    std::optional<LayoutGroup> layout;  // lyric sheet layout; none for dormant slots
    bool has_line_cues;                 // slots 1-20
    bool has_whole_seconds;             // slots 22-25: whole-second entries in the marker's place
    bool has_word_cues;                 // slots 1-25
    // The caption sheet that carries the slot's whole-second page steps; none for a slot without
    // a page-step block (17 and 24 hold an empty one).
    std::optional<int> page_steps_sheet;
    bool has_captions;  // slots 26-30

    // A listed slot has a row on the list, and so a button and a track number.
    constexpr bool listed() const { return row_y.has_value(); }
    constexpr bool has_page_steps() const { return page_steps_sheet.has_value(); }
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
    //  slot track      row y  list code group nudge layout line  whole  word   pages captions
        {1,  "sound10", 153,  true,  c, true,  A,    true,  false, true,  none, false},
        {2,  "sound11", 231,  true,  a, true,  A,    true,  false, true,  28,   false},
        {3,  "sound12", 309,  true,  b, true,  A,    true,  false, true,  28,   false},
        {4,  "sound13", 388,  true,  a, true,  A,    true,  false, true,  28,   false},
        {5,  "sound14", 466,  true,  a, true,  A,    true,  false, true,  28,   false},
        {6,  "sound15", 544,  true,  a, true,  A,    true,  false, true,  28,   false},
        {7,  "sound16", 622,  true,  a, true,  A,    true,  false, true,  28,   false},
        {8,  "sound17", 700,  true,  a, true,  A,    true,  false, true,  28,   false},
        {9,  "sound18", 778,  true,  a, true,  A,    true,  false, true,  28,   false},
        {10, "sound19", 856,  true,  a, true,  A,    true,  false, true,  28,   false},
        {11, "sound20", 934,  true,  a, true,  A,    true,  false, true,  28,   false},
        {12, "sound21", 1012, true,  b, true,  A,    true,  false, true,  28,   false},
        {13, "sound22", 1090, true,  a, true,  A,    true,  false, true,  27,   false},
        {14, "sound23", 1168, true,  a, true,  A,    true,  false, true,  27,   false},
        {15, "sound24", 1246, true,  b, false, A,    true,  false, true,  27,   false},
        {16, "sound25", 1324, true,  c, true,  A,    true,  false, true,  27,   false},
        {17, "sound26", 1402, true,  a, true,  A,    true,  false, true,  27,   false},
        {18, "sound27", 1480, true,  a, true,  A,    true,  false, true,  27,   false},
        {19, "sound30", 1558, true,  a, true,  A,    true,  false, true,  27,   false},
        {20, "sound31", 1636, true,  a, true,  A,    true,  false, true,  27,   false},
        {21, "sound32", 1714, false, b, false, B,    false, false, true,  27,   false},
        {22, "sound33", 1792, true,  b, true,  B,    false, true,  true,  27,   false},
        {23, "sound34", 1870, true,  a, true,  B,    false, true,  true,  27,   false},
        {24, "sound35", 1948, true,  a, true,  B,    false, true,  true,  27,   false},
        {25, "sound36", 2026, true,  b, true,  B,    false, true,  true,  27,   false},
        {26, "sound27", none, false, a, true,  none, false, false, false, none, true},
        {27, "sound28", none, false, b, true,  none, false, false, false, none, true},
        {28, "sound29", none, false, b, true,  none, false, false, false, none, true},
        {29, "sound37", none, false, b, true,  none, false, false, false, none, true},
        {30, "sound38", none, false, c, true,  none, false, false, false, none, true},
    }};
}();
// clang-format on

inline constexpr int k_first_slot = k_catalogue.front().slot;
inline constexpr int k_last_slot = k_catalogue.back().slot;
inline constexpr int k_slot_count = static_cast<int>(k_catalogue.size());

namespace detail {
// The listed slots come first and run without a gap, so a range covers them.
constexpr int count_listed() {
    int n = 0;
    for (const SlotInfo& info : k_catalogue) {
        if (!info.listed()) break;
        ++n;
    }
    return n;
}
constexpr int first_caption_slot() {
    for (const SlotInfo& info : k_catalogue)
        if (info.has_captions) return info.slot;
    return k_last_slot + 1;
}
}  // namespace detail

inline constexpr int k_last_listed_slot = k_first_slot + detail::count_listed() - 1;
// Track numbers 0..k_listed_tracks-1 are the tracks of the listed slots in slot order.
inline constexpr int k_listed_tracks = detail::count_listed();
inline constexpr int k_first_caption_slot = detail::first_caption_slot();
inline constexpr int k_last_caption_slot = k_last_slot;

static_assert(std::all_of(k_catalogue.begin(), k_catalogue.end(),
                          [](const SlotInfo& s) {
                              return s.slot == (&s - k_catalogue.data()) + 1;
                          }),
              "slots run 1, 2, 3, ... in table order");
static_assert(std::none_of(k_catalogue.begin() + k_listed_tracks, k_catalogue.end(),
                           [](const SlotInfo& s) { return s.listed(); }),
              "no listed slot after the first dormant one");
static_assert(std::all_of(k_catalogue.begin() + (k_first_caption_slot - 1), k_catalogue.end(),
                          [](const SlotInfo& s) { return s.has_captions; }),
              "the caption slots close the table");

inline constexpr const SlotInfo& slot_info(int slot) {
    return k_catalogue.at(static_cast<std::size_t>(slot - 1));
}

inline constexpr bool valid_slot(int slot) {
    return slot >= k_first_slot && slot <= k_last_slot;
}

// The list set-up and the resynchroniser address the listed tracks by these numbers.
inline constexpr std::string_view listed_track(int track_number) {
    return slot_info(track_number + k_first_slot).track;
}

// The slots whose page steps a caption sheet carries, as a range; empty (first > last) when it
// carries none.
struct SlotRange {
    int first = 1, last = 0;
};
inline constexpr SlotRange page_steps_carried_by(int sheet_slot) {
    SlotRange range{k_last_slot + 1, 0};
    for (const SlotInfo& info : k_catalogue) {
        if (info.page_steps_sheet != sheet_slot) continue;
        range.first = std::min(range.first, info.slot);
        range.last = std::max(range.last, info.slot);
    }
    return range;
}

}  // namespace lirik::catalogue
