// The expected figures, one row per slot.
#include "catalogue/figures.h"

#include "catalogue/catalogue.h"

namespace lirik::catalogue::figures {

namespace {

// clang-format off
constexpr std::array<LyricForm, 25> k_lyric_form_rows = {{
    {1, 48, 0, false, 48},  {2, 22, 0, false, 22},  {3, 32, 0, true, 33},   {4, 45, 0, false, 45},
    {5, 38, 0, true, 39},   {6, 29, 0, true, 30},   {7, 28, 0, false, 28},  {8, 31, 0, false, 31},
    {9, 36, 0, true, 37},   {10, 30, 0, false, 30}, {11, 21, 0, false, 21}, {12, 48, 0, false, 48},
    {13, 36, 0, false, 36}, {14, 26, 0, false, 26}, {15, 40, 0, false, 40}, {16, 28, 0, false, 28},
    {17, 47, 0, false, 47}, {18, 43, 0, false, 43}, {19, 48, 0, false, 48}, {20, 36, 0, false, 36},
    {21, 36, 0, true, 37},  {22, 40, 10, true, 51}, {23, 36, 10, true, 47}, {24, 44, 11, true, 56},
    {25, 34, 9, true, 44},
}};
// Times are hundredths, so 1637 is 16.37 seconds. The counts add up to k_line_cue_total, 716, and
// change together with it. A count equals the slot's text_lines except in slots 11 and 12, which
// have two cues more: 23 against 21 and 50 against 48.
constexpr std::array<LineCueFigures, 20> k_line_cue_rows = {{
    {1, 48, 1637, 28322},  {2, 22, 3227, 22485},  {3, 32, 2717, 28979},  {4, 45, 4594, 35380},
    {5, 38, 4324, 29436},  {6, 29, 3134, 27152},  {7, 28, 3361, 28149},  {8, 31, 3424, 31806},
    {9, 36, 2934, 35744},  {10, 30, 3744, 28636}, {11, 23, 4114, 31313}, {12, 50, 4191, 28709},
    {13, 36, 3944, 40885}, {14, 26, 4411, 38024}, {15, 40, 2607, 39205}, {16, 28, 3231, 25762},
    {17, 47, 2747, 29419}, {18, 43, 2454, 26572}, {19, 48, 2754, 26585}, {20, 36, 2984, 22958},
}};
// Several entries repeat an end from the table above, such as slot 12's cues 1 and 50, so both
// tables change together. Slot 18's cues 38 and 39 give k_min_line_gap: 24265 - 24228 = 37.
constexpr std::array<TellingCue, 14> k_telling_line_cue_rows = {{
    {1, 1, 1637},
    {1, 2, 2070},
    {1, 3, 2461},
    {1, 4, 2784},
    {1, 47, 27942},
    {1, 48, 28322},
    {12, 1, 4191},
    {12, 50, 28709},
    {13, 36, 40885},
    {18, 38, 24228},
    {18, 39, 24265},
    {19, 1, 2754},
    {19, 2, 3174},
    {20, 2, 3334},
}};

// These are whole seconds, not hundredths. The count leaves out the 20-unit entry, whose second
// stands alone in the last column; slot 24 has none.
constexpr std::array<WholeSecondFigures, 4> k_whole_second_rows = {{
    {22, 15, 55, 308, 57},
    {23, 14, 41, 231, 43},
    {24, 16, 30, 251, std::nullopt},
    {25, 13, 43, 214, 45},
}};

// The third column is the smallest time, not cue 1's: slot 1 has 2987, from cue 2, while its cue 1
// is at 3234. The counts add up to k_word_cue_total, 3949. The largest y, 6079 in slot 5, lands on
// k_grid_last_row: (6079 - 86 + 40) / 80 = 75.
constexpr std::array<WordCueFigures, 25> k_word_cue_rows = {{
    {1, 174, 2987, 24138, 139, 677, 88, 3129},   {2, 190, 2257, 28102, 172, 716, 75, 4569},
    {3, 183, 207, 20441, 165, 712, 79, 3693},    {4, 158, 2357, 18877, 192, 660, 74, 3293},
    {5, 181, 4654, 37518, 57, 793, 74, 6079},    {6, 112, 1030, 17287, 133, 751, 74, 2249},
    {7, 215, 5308, 35810, 69, 812, 82, 4732},    {8, 135, 2370, 32530, 107, 749, 79, 2571},
    {9, 193, 2454, 27716, 207, 666, 83, 4650},   {10, 100, 3431, 22491, 165, 693, 156, 2096},
    {11, 127, 1310, 20487, 198, 678, 165, 3045}, {12, 133, 3451, 25095, 153, 794, 164, 2727},
    {13, 138, 3094, 21981, 256, 604, 161, 4326}, {14, 150, 2627, 29439, 202, 648, 84, 4564},
    {15, 114, 2470, 14810, 158, 665, 84, 2255},  {16, 157, 1724, 24358, 156, 699, 83, 3448},
    {17, 101, 3384, 26479, 62, 742, 83, 2009},   {18, 174, 2017, 22878, 146, 684, 85, 3609},
    {19, 197, 1340, 28509, 122, 737, 83, 3689},  {20, 152, 2244, 22404, 135, 694, 81, 3688},
    {21, 154, 2414, 25562, 121, 728, 86, 3046},  {22, 180, 470, 32243, 159, 698, 85, 4013},
    {23, 170, 2594, 23485, 151, 667, 82, 3688},  {24, 220, 1667, 26652, 148, 716, 81, 4413},
    {25, 141, 2757, 21894, 94, 721, 86, 3449},
}};
// Cues are numbered in table order, not by time: slot 1's cue 1 falls between cues 5 and 6 on the
// clock.
constexpr std::array<TellingWordCue, 12> k_telling_word_cue_rows = {{
    {1, 1, 3234, 259, 94},
    {1, 2, 2987, 395, 89},
    {1, 3, 3057, 473, 88},
    {1, 4, 3097, 554, 88},
    {1, 5, 3171, 657, 89},
    {1, 6, 3294, 162, 168},
    {1, 7, 3340, 256, 172},
    {1, 174, 24138, 615, 3123},
    {3, 1, 207, 317, 85},
    {5, 180, 37447, 364, 6079},
    {5, 181, 37518, 494, 6076},
    {24, 1, 1667, 292, 81},
}};

// Slots 17 and 24 keep a zero row because their block exists but is empty; slot 1 has no block and
// so no row. Slot 5's 23 entries use up the flags 2 to 24 of PageSteps, which ignores entries
// beyond them. The counts add up to k_page_step_total, 296.
constexpr std::array<PageStepFigures, 24> k_page_step_rows = {{
    {2, 17, 37, 272},  {3, 14, 12, 200},  {4, 14, 40, 213},  {5, 23, 57, 370},
    {6, 8, 38, 158},   {7, 18, 73, 355},  {8, 10, 67, 329},  {9, 18, 39, 279},
    {10, 8, 60, 229},  {11, 11, 30, 199}, {12, 10, 54, 246}, {13, 16, 42, 203},
    {14, 17, 37, 288}, {15, 9, 46, 149},  {16, 9, 46, 149},  {17, 0, 0, 0},
    {18, 13, 34, 215}, {19, 14, 96, 280}, {20, 14, 38, 219}, {21, 11, 38, 247},
    {22, 15, 55, 308}, {23, 14, 41, 231}, {24, 0, 0, 0},     {25, 13, 43, 214},
}};
// Not constexpr, because the vectors allocate; they are filled at start-up, so another file's
// static initialiser must not read them.
const std::array<TellingSeconds, 5> k_telling_page_step_rows = {{
    {3, true, {12, 48, 54, 67, 74, 81, 107, 150, 160, 164, 177, 184, 191, 200}},
    {4, false, {40, 41, 212, 213}},
    {5, false, {103, 104}},
    {15, true, {46, 59, 67, 77, 115, 121, 136, 145, 149}},
    {16, true, {46, 59, 67, 77, 115, 121, 136, 145, 149}},
}};

// The last three columns count captions with 4, 3 and 2 windows; the rest have one. Slot 28: 2 x 3
// + 4 x 2 + 4 x 1 = 18 windows over 10 captions.
constexpr std::array<CaptionFigures, 5> k_caption_rows = {{
    {26, 8, 14, 1, 3, 2200, 24600, 0, 3, 0},
    {27, 13, 23, 1, 2, 2100, 21500, 0, 5, 0},
    {28, 10, 18, 1, 3, 2100, 25000, 0, 2, 4},
    {29, 16, 24, 2, 2, 1700, 25000, 0, 4, 0},
    {30, 5, 12, 2, 3, 1500, 19300, 1, 1, 2},
}};

// These pin down how neighbours meet: slot 28 leaves a gap from 23010 to 23015, while slot 29's
// captions 5 and 6 overlap from 5700 to 5750, when the sheet draws both.
const std::array<TellingWindows, 8> k_telling_window_rows = {{
    {27, 1, false, {{2100, 3200}}},
    {27, 2, false, {{3200, 3800}}},
    {27, 5, true, {{6200, 7000}, {14750, 15600}, {17900, 18650}}},
    {28, 8, false, {{21700, 23010}}},
    {28, 9, false, {{23015, 23700}}},
    {29, 5, false, {{5100, 5750}}},
    {29, 6, false, {{5700, 6600}}},
    {30, 3, true, {{4150, 5400}, {9500, 10800}, {15200, 16400}, {16450, 17800}}},
}};

// A zero leaves that property open: sprite3 must have 2 frames of whatever size.
constexpr std::array<ImageFigures, 18> k_image_rows = {{
    {"background0", 1, 850, 500},
    {"background1", 1, 850, 500},
    {"background8", 1, 850, 500},
    {"background13", 1, 850, 500},
    {"background14", 1, 850, 500},
    {"background15", 1, 850, 500},
    {"background16", 1, 850, 500},
    {"background17", 1, 850, 500},
    {"sprite0", 2, 850, 78},
    {"sprite1", 0, 0, 0},
    {"sprite2", 0, 0, 0},
    {"sprite3", 2, 0, 0},
    {"sprite4", 0, 0, 0},
    {"sprite5", 2, 0, 0},
    {"sprite6", 1, 320, 50},
    {"sprite7", 2, 850, 500},  // the house card: for keys, and for touch
    {"sprite8", 0, 0, 0},
    {"sprite9", 7, 850, 124},  // one header band per list backdrop
}};
// clang-format on

// Each table has one row per slot that holds the table, in slot order.
template <typename Row, std::size_t N, typename Holds>
constexpr bool one_row_per_slot(const std::array<Row, N>& rows, Holds holds) {
    // Index of the row expected next; it advances only on slots that hold the table.
    std::size_t next = 0;
    for (const SlotInfo& info : k_catalogue) {
        if (!holds(info)) continue;
        // The bound is tested first, so a table that is too short returns false instead of reading
        // past its end.
        if (next == N || rows[next].slot != info.slot) return false;
        ++next;
    }
    // Rows left over, such as a repeated last slot, fail here.
    return next == N;
}
// Changing a slot's flags in the catalogue stops the build until the matching row is added or
// removed. The telling tables and the images have no such check.
static_assert(one_row_per_slot(k_lyric_form_rows, [](auto& s) { return s.layout.has_value(); }));
static_assert(one_row_per_slot(k_line_cue_rows, [](auto& s) { return s.has_line_cues; }));
static_assert(one_row_per_slot(k_whole_second_rows, [](auto& s) { return s.has_whole_seconds; }));
static_assert(one_row_per_slot(k_word_cue_rows, [](auto& s) { return s.has_word_cues; }));
static_assert(one_row_per_slot(k_page_step_rows, [](auto& s) { return s.has_page_steps(); }));
static_assert(one_row_per_slot(k_caption_rows, [](auto& s) { return s.has_captions; }));

}  // namespace

// The spans let the header declare the tables without their lengths, so adding a row leaves it
// unchanged. They own nothing; the arrays behind them last as long as the program.
const std::span<const LyricForm> k_lyric_forms{k_lyric_form_rows};
const std::span<const LineCueFigures> k_line_cues{k_line_cue_rows};
const std::span<const TellingCue> k_telling_line_cues{k_telling_line_cue_rows};
const std::span<const WholeSecondFigures> k_whole_seconds{k_whole_second_rows};
const std::span<const WordCueFigures> k_word_cues{k_word_cue_rows};
const std::span<const TellingWordCue> k_telling_word_cues{k_telling_word_cue_rows};
const std::span<const PageStepFigures> k_page_steps{k_page_step_rows};
const std::span<const TellingSeconds> k_telling_page_steps{k_telling_page_step_rows};
const std::span<const CaptionFigures> k_captions{k_caption_rows};
const std::span<const TellingWindows> k_telling_windows{k_telling_window_rows};
const std::span<const ImageFigures> k_images{k_image_rows};

}  // namespace lirik::catalogue::figures
