// What the pack's tables must hold, slot by slot: the counts, ends, ranges and telling entries
// that the content checker compares a pack with. The rules common to every slot are the
// constants here; the rows, one per slot, are in figures.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace lirik::catalogue::figures {

// Times in hundredths of a second, the precision the tables are written in.
using Hundredths = std::int64_t;

// Lyric blocks.

struct LyricForm {
    int slot;
    int text_lines;
    int empty_lines;  // single empty lines between stanzas
    bool final_break;
    int positions;
};
extern const std::span<const LyricForm> k_lyric_forms;

inline constexpr int k_long_line = 50;
inline constexpr int k_long_lines_slot = 11;
inline constexpr std::array<int, 2> k_long_line_lengths = {84, 77};
inline constexpr int k_ellipsis_slot = 15;
inline constexpr int k_ellipses = 4;

// List rows: the rows that show the title without a singer.
inline constexpr std::array<int, 6> k_rows_title_alone = {19, 21, 22, 23, 24, 25};

// Line cues.

struct LineCueFigures {
    int slot;
    int count;
    Hundredths first;
    Hundredths last;
};
extern const std::span<const LineCueFigures> k_line_cues;

inline constexpr int k_line_cue_total = 716;
inline constexpr Hundredths k_min_line_gap = 37;
inline constexpr Hundredths k_max_line_gap = 6734;
inline constexpr int k_min_gap_slot = 18;
inline constexpr int k_min_gap_cue = 39;  // with cue 38 before it

struct TellingCue {
    int slot;
    int cue;  // 1-based, in table order
    Hundredths time;
};
extern const std::span<const TellingCue> k_telling_line_cues;

// Whole-second entries of the line marker.

struct WholeSecondFigures {
    int slot;
    int count;  // entries of 250 units
    int first;
    int last;
    std::optional<int> extra;  // second of the 20-unit entry
};
extern const std::span<const WholeSecondFigures> k_whole_seconds;

inline constexpr int k_page_step_units = 250;
inline constexpr int k_extra_step_units = 20;
inline constexpr int k_extra_flag = 30;

// Word cues, on the cursor's grid of rows 86 + 80 r.

struct WordCueFigures {
    int slot;
    int count;
    Hundredths earliest;
    Hundredths last;
    int x_from, x_to, y_from, y_to;
};
extern const std::span<const WordCueFigures> k_word_cues;

inline constexpr int k_word_cue_total = 3949;
inline constexpr int k_grid_top = 86;
inline constexpr int k_grid_pitch = 80;
inline constexpr int k_grid_last_row = 75;
inline constexpr int k_grid_tolerance = 23;
inline constexpr int k_grid_near = 10;
inline constexpr int k_grid_far_percent = 2;  // "nearly all" within k_grid_near
inline constexpr int k_max_row_cues = 11;
inline constexpr Hundredths k_min_word_gap = 26;
inline constexpr int k_early_cue_slot = 1;  // its cue 1 comes after cues 2 to 5
inline constexpr int k_rows_past_block_slot = 21;
inline constexpr int k_rows_past_block = 2;

// The grid row of a word cue's y: the nearest of 86 + 80 r.
inline constexpr int grid_row(int y) {
    const int offset = y - k_grid_top + k_grid_pitch / 2;
    return offset >= 0 ? offset / k_grid_pitch : -((-offset + k_grid_pitch - 1) / k_grid_pitch);
}

inline constexpr int grid_y(int row) {
    return k_grid_top + k_grid_pitch * row;
}

struct TellingWordCue {
    int slot;
    int cue;
    Hundredths time;
    int x;
    int y;
};
extern const std::span<const TellingWordCue> k_telling_word_cues;

// Page steps.

struct PageStepFigures {
    int slot;
    int count;
    int first;  // unused when count is 0
    int last;
};
extern const std::span<const PageStepFigures> k_page_steps;

inline constexpr int k_page_step_total = 296;

// Seconds a block must hold; `whole` means the block is exactly these.
struct TellingSeconds {
    int slot;
    bool whole;
    std::vector<int> seconds;
};
extern const std::span<const TellingSeconds> k_telling_page_steps;

// Slots whose page steps repeat the seconds of their 250-unit whole-second entries.
inline constexpr std::array<int, 3> k_page_steps_as_whole_seconds = {22, 23, 25};

// Captions.

struct CaptionFigures {
    int slot;
    int captions;
    int windows;
    int lines_from, lines_to;
    Hundredths earliest, latest;
    int with_4, with_3, with_2;
};
extern const std::span<const CaptionFigures> k_captions;

inline constexpr std::size_t k_max_windows = 4;

struct TellingWindows {
    int slot;
    int caption;
    bool all;  // the caption has exactly these windows; otherwise they are its first ones
    std::vector<std::pair<Hundredths, Hundredths>> windows;
};
extern const std::span<const TellingWindows> k_telling_windows;

// Images and fonts the slots' sheets draw with.

struct ImageFigures {
    std::string_view name;
    int frames;       // 0: any
    int frame_width;  // 0: any
    int height;       // 0: any
};
extern const std::span<const ImageFigures> k_images;

inline constexpr std::array<std::string_view, 2> k_fonts = {"font0", "font1"};

}  // namespace lirik::catalogue::figures
