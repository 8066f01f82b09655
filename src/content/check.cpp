#include "content/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/catalogue.h"

namespace lirik::content {

namespace fs = std::filesystem;

namespace {

// Times are compared in hundredths of a second, the precision the tables are written in.
using Hundredths = std::int64_t;

Hundredths hundredths(double seconds) {
    return std::llround(seconds * 100.0);
}

std::string time_text(Hundredths t) {
    std::string out = std::to_string(t / 100);
    const auto fraction = t % 100;
    if (fraction != 0) {
        out += '.';
        out += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
    }
    return out;
}

std::string time_text(double seconds) {
    return time_text(hundredths(seconds));
}

// The expected figures, one row per slot, as the catalogue states them.

struct LyricForm {
    int slot;
    int text_lines;
    int empty_lines;  // single empty lines between stanzas
    bool final_break;
    int positions;
};

// clang-format off
constexpr std::array<LyricForm, 25> k_lyric_forms = {{
    {1, 48, 0, false, 48},  {2, 22, 0, false, 22},  {3, 32, 0, true, 33},   {4, 45, 0, false, 45},
    {5, 38, 0, true, 39},   {6, 29, 0, true, 30},   {7, 28, 0, false, 28},  {8, 31, 0, false, 31},
    {9, 36, 0, true, 37},   {10, 30, 0, false, 30}, {11, 21, 0, false, 21}, {12, 48, 0, false, 48},
    {13, 36, 0, false, 36}, {14, 26, 0, false, 26}, {15, 40, 0, false, 40}, {16, 28, 0, false, 28},
    {17, 47, 0, false, 47}, {18, 43, 0, false, 43}, {19, 48, 0, false, 48}, {20, 36, 0, false, 36},
    {21, 36, 0, true, 37},  {22, 40, 10, true, 51}, {23, 36, 10, true, 47}, {24, 44, 11, true, 56},
    {25, 34, 9, true, 44},
}};
// clang-format on

constexpr int k_long_line = 50;
constexpr int k_long_lines_slot = 11;
constexpr std::array<int, 2> k_long_line_lengths = {84, 77};
constexpr int k_ellipsis_slot = 15;
constexpr int k_ellipses = 4;

struct LineCueFigures {
    int slot;
    int count;
    Hundredths first;
    Hundredths last;
};

// clang-format off
constexpr std::array<LineCueFigures, 20> k_line_cues = {{
    {1, 48, 1637, 28322},  {2, 22, 3227, 22485},  {3, 32, 2717, 28979},  {4, 45, 4594, 35380},
    {5, 38, 4324, 29436},  {6, 29, 3134, 27152},  {7, 28, 3361, 28149},  {8, 31, 3424, 31806},
    {9, 36, 2934, 35744},  {10, 30, 3744, 28636}, {11, 23, 4114, 31313}, {12, 50, 4191, 28709},
    {13, 36, 3944, 40885}, {14, 26, 4411, 38024}, {15, 40, 2607, 39205}, {16, 28, 3231, 25762},
    {17, 47, 2747, 29419}, {18, 43, 2454, 26572}, {19, 48, 2754, 26585}, {20, 36, 2984, 22958},
}};
// clang-format on

constexpr int k_line_cue_total = 716;
constexpr Hundredths k_min_line_gap = 37;
constexpr Hundredths k_max_line_gap = 6734;
constexpr int k_min_gap_slot = 18;
constexpr int k_min_gap_cue = 39;  // with cue 38 before it

struct TellingCue {
    int slot;
    int cue;  // 1-based, in table order
    Hundredths time;
};

constexpr std::array<TellingCue, 14> k_telling_line_cues = {{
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

struct WholeSecondFigures {
    int slot;
    int count;  // entries of 250 units
    int first;
    int last;
    std::optional<int> extra;  // second of the 20-unit entry
};

constexpr std::array<WholeSecondFigures, 4> k_whole_seconds = {{
    {22, 15, 55, 308, 57},
    {23, 14, 41, 231, 43},
    {24, 16, 30, 251, std::nullopt},
    {25, 13, 43, 214, 45},
}};

constexpr int k_page_step_units = 250;
constexpr int k_extra_step_units = 20;
constexpr int k_extra_flag = 30;

struct WordCueFigures {
    int slot;
    int count;
    Hundredths earliest;
    Hundredths last;
    int x_from, x_to, y_from, y_to;
};

// clang-format off
constexpr std::array<WordCueFigures, 25> k_word_cues = {{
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
// clang-format on

constexpr int k_word_cue_total = 3949;
constexpr int k_grid_top = 86;
constexpr int k_grid_pitch = 80;
constexpr int k_grid_last_row = 75;
constexpr int k_grid_tolerance = 23;
constexpr int k_grid_near = 10;
constexpr int k_grid_far_percent = 2;  // "nearly all" within k_grid_near
constexpr int k_max_row_cues = 11;
constexpr Hundredths k_min_word_gap = 26;
constexpr int k_early_cue_slot = 1;  // its cue 1 comes after cues 2 to 5
constexpr int k_rows_past_block_slot = 21;
constexpr int k_rows_past_block = 2;

struct TellingWordCue {
    int slot;
    int cue;
    Hundredths time;
    int x;
    int y;
};

constexpr std::array<TellingWordCue, 12> k_telling_word_cues = {{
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

struct PageStepFigures {
    int slot;
    int count;
    int first;  // unused when count is 0
    int last;
};

// clang-format off
constexpr std::array<PageStepFigures, 24> k_page_steps = {{
    {2, 17, 37, 272},  {3, 14, 12, 200},  {4, 14, 40, 213},  {5, 23, 57, 370},
    {6, 8, 38, 158},   {7, 18, 73, 355},  {8, 10, 67, 329},  {9, 18, 39, 279},
    {10, 8, 60, 229},  {11, 11, 30, 199}, {12, 10, 54, 246}, {13, 16, 42, 203},
    {14, 17, 37, 288}, {15, 9, 46, 149},  {16, 9, 46, 149},  {17, 0, 0, 0},
    {18, 13, 34, 215}, {19, 14, 96, 280}, {20, 14, 38, 219}, {21, 11, 38, 247},
    {22, 15, 55, 308}, {23, 14, 41, 231}, {24, 0, 0, 0},     {25, 13, 43, 214},
}};
// clang-format on

constexpr int k_page_step_total = 296;

// Seconds a block must hold; `whole` means the block is exactly these.
struct TellingSeconds {
    int slot;
    bool whole;
    std::vector<int> seconds;
};

const std::array<TellingSeconds, 5> k_telling_page_steps = {{
    {3, true, {12, 48, 54, 67, 74, 81, 107, 150, 160, 164, 177, 184, 191, 200}},
    {4, false, {40, 41, 212, 213}},
    {5, false, {103, 104}},
    {15, true, {46, 59, 67, 77, 115, 121, 136, 145, 149}},
    {16, true, {46, 59, 67, 77, 115, 121, 136, 145, 149}},
}};

// Slots whose page steps repeat the seconds of their 250-unit whole-second entries.
constexpr std::array<int, 3> k_page_steps_as_whole_seconds = {22, 23, 25};

struct CaptionFigures {
    int slot;
    int captions;
    int windows;
    int lines_from, lines_to;
    Hundredths earliest, latest;
    int with_4, with_3, with_2;
};

constexpr std::array<CaptionFigures, 5> k_captions = {{
    {26, 8, 14, 1, 3, 2200, 24600, 0, 3, 0},
    {27, 13, 23, 1, 2, 2100, 21500, 0, 5, 0},
    {28, 10, 18, 1, 3, 2100, 25000, 0, 2, 4},
    {29, 16, 24, 2, 2, 1700, 25000, 0, 4, 0},
    {30, 5, 12, 2, 3, 1500, 19300, 1, 1, 2},
}};

constexpr std::size_t k_max_windows = 4;

struct TellingWindows {
    int slot;
    int caption;
    bool all;  // the caption has exactly these windows; otherwise they are its first ones
    std::vector<std::pair<Hundredths, Hundredths>> windows;
};

const std::array<TellingWindows, 8> k_telling_windows = {{
    {27, 1, false, {{2100, 3200}}},
    {27, 2, false, {{3200, 3800}}},
    {27, 5, true, {{6200, 7000}, {14750, 15600}, {17900, 18650}}},
    {28, 8, false, {{21700, 23010}}},
    {28, 9, false, {{23015, 23700}}},
    {29, 5, false, {{5100, 5750}}},
    {29, 6, false, {{5700, 6600}}},
    {30, 3, true, {{4150, 5400}, {9500, 10800}, {15200, 16400}, {16450, 17800}}},
}};

struct ImageFigures {
    std::string_view name;
    int frames;       // 0: any
    int frame_width;  // 0: any
    int height;       // 0: any
};

constexpr std::array<ImageFigures, 18> k_images = {{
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
    {"sprite7", 1, 850, 500},
    {"sprite8", 0, 0, 0},
    {"sprite9", 7, 850, 124},  // one header band per list backdrop
}};

constexpr std::array<std::string_view, 2> k_fonts = {"font0", "font1"};

template <typename Row, std::size_t N>
const Row* row_of(const std::array<Row, N>& table, int slot) {
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Row& r) { return r.slot == slot; });
    return it == table.end() ? nullptr : &*it;
}

std::string slot_folder(int slot) {
    char name[4];
    std::snprintf(name, sizeof name, "%02d", slot);
    return name;
}

// One code point of valid UTF-8 starting at text[i]; advances i.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size()) length = text.size() - i;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    i += length;
    return cp;
}

std::vector<std::string_view> split_crlf(std::string_view block) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = block.find("\r\n", start);
        lines.push_back(block.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return lines;
}

// Grid row of a word cue's y: the nearest of 86 + 80 r.
int grid_row(int y) {
    const int offset = y - k_grid_top + k_grid_pitch / 2;
    return offset >= 0 ? offset / k_grid_pitch : -((-offset + k_grid_pitch - 1) / k_grid_pitch);
}

int grid_y(int row) {
    return k_grid_top + k_grid_pitch * row;
}

class Checker final {
  public:
    explicit Checker(const Pack& pack) : m_pack(pack) {}

    std::vector<LoadError> run() {
        check_files();
        check_rows();
        check_lyrics();
        check_line_cues();
        check_whole_seconds();
        check_word_cues();
        check_page_steps();
        check_captions();
        check_images();
        check_fonts();
        check_tracks();
        return std::move(m_errors);
    }

  private:
    void fail(const fs::path& file, int line, std::string message) {
        m_errors.push_back({file, line, std::move(message)});
    }

    fs::path file_of(int slot, std::string_view name) const {
        return m_pack.root / "slots" / slot_folder(slot) / name;
    }

    fs::path slots_dir() const { return m_pack.root / "slots"; }

    static int line_at(const std::vector<int>& lines, std::size_t index) {
        return index < lines.size() ? lines[index] : 0;
    }

    // Which files each slot has.

    void check_files() {
        for (const catalogue::SlotInfo& info : catalogue::k_catalogue) {
            const SlotContent& s = m_pack.slot(info.slot);
            const auto expect = [&](std::string_view file, bool wanted, bool present,
                                    std::string_view what) {
                const std::string slot = "slot " + std::to_string(info.slot);
                if (wanted && !present) {
                    fail(file_of(info.slot, file), 0,
                         "missing file: " + slot + " has " + std::string(what));
                } else if (!wanted && present) {
                    fail(file_of(info.slot, file), 0,
                         "unexpected file: " + slot + " has no " + std::string(what));
                }
            };
            expect("row.txt", info.listed(), !s.row.empty(), "a list row");
            expect("lyrics.txt", info.layout.has_value(), s.lyrics.has_value(), "a lyric block");
            expect("line_cues.tsv", info.has_line_cues, s.line_cues.has_value(), "line cues");
            expect("whole_seconds.tsv", info.has_whole_seconds, s.whole_seconds.has_value(),
                   "whole-second entries");
            expect("word_cues.tsv", info.has_word_cues, s.word_cues.has_value(), "word cues");
            expect("page_steps.txt", info.has_page_steps(), s.page_steps.has_value(),
                   "a page-step block");
            expect("captions.tsv", info.has_captions, s.captions.has_value(), "captions");
        }
    }

    // List rows.

    void check_rows() {
        constexpr std::array<int, 6> title_alone = {19, 21, 22, 23, 24, 25};
        for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot) {
            const std::string& row = m_pack.slot(slot).row;
            if (row.empty()) continue;
            const fs::path file = file_of(slot, "row.txt");
            const std::size_t dash = row.find(" - ");
            const bool alone =
                std::find(title_alone.begin(), title_alone.end(), slot) != title_alone.end();
            if (alone && dash != std::string::npos) {
                fail(file, 1,
                     "expected the title alone (row " + std::to_string(slot) +
                         " has no singer), got '" + row + "'");
            } else if (!alone) {
                const auto blank = [](std::string_view part) {
                    return part.find_first_not_of(' ') == std::string_view::npos;
                };
                if (dash == std::string::npos || blank(std::string_view(row).substr(0, dash)) ||
                    blank(std::string_view(row).substr(dash + 3))) {
                    fail(file, 1, "expected 'singer - title', got '" + row + "'");
                }
            }
        }
    }

    // Lyric blocks.

    void check_lyrics() {
        for (const LyricForm& form : k_lyric_forms) {
            const auto& lyrics = m_pack.slot(form.slot).lyrics;
            if (!lyrics) continue;
            check_lyric_block(form, *lyrics);
        }
    }

    void check_lyric_block(const LyricForm& form, std::string_view block) {
        const fs::path file = file_of(form.slot, "lyrics.txt");
        const std::vector<std::string_view> lines = split_crlf(block);
        const bool final_break = block.ends_with("\r\n");
        const std::size_t body = lines.size() - (final_break ? 1 : 0);
        int text_lines = 0;
        int empty_lines = 0;
        int ellipses = 0;
        std::vector<int> long_lengths;
        for (std::size_t i = 0; i < body; ++i) {
            const int line = static_cast<int>(i) + 1;
            const std::string_view text = lines[i];
            if (text.empty()) {
                ++empty_lines;
                if (i == 0) {
                    fail(file, line, "empty line before the first stanza");
                } else if (lines[i - 1].empty()) {
                    fail(file, line, "two empty lines in a row: stanzas are separated by one");
                } else if (i + 1 == body) {
                    fail(file, line, "empty line after the last stanza");
                }
                continue;
            }
            ++text_lines;
            if (text.find_first_not_of(' ') == std::string_view::npos) {
                fail(file, line, "line of spaces only: expected text or an empty line");
            }
            std::size_t length = 0;
            for (std::size_t k = 0; k < text.size(); ++length) {
                const char32_t cp = next_code_point(text, k);
                if (cp == U'\u2026') {
                    ++ellipses;
                    if (form.slot != k_ellipsis_slot) {
                        fail(file, line, "ellipsis U+2026: only slot 15 holds ellipses");
                    }
                } else if (cp < 0x20 || cp > 0x7E) {
                    char code[16];
                    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
                    fail(file, line,
                         std::string("character ") + code +
                             ": expected printable ASCII (or the ellipsis U+2026)");
                }
            }
            if (length > static_cast<std::size_t>(k_long_line)) {
                long_lengths.push_back(static_cast<int>(length));
                if (form.slot != k_long_lines_slot) {
                    fail(file, line,
                         "line of " + std::to_string(length) +
                             " characters: only slot 11's two lines are longer than 50");
                }
            }
        }
        const auto compare = [&](std::string_view what, int expected, int got) {
            if (expected != got) {
                fail(file, 0,
                     "expected " + std::to_string(expected) + " " + std::string(what) + ", got " +
                         std::to_string(got));
            }
        };
        compare("text lines", form.text_lines, text_lines);
        compare("empty lines between stanzas", form.empty_lines, empty_lines);
        compare("line positions", form.positions, static_cast<int>(lines.size()));
        if (form.final_break != final_break) {
            fail(file, 0,
                 form.final_break ? "expected a final line break after the last line"
                                  : "expected no line break after the last line");
        }
        if (form.slot == k_ellipsis_slot) compare("ellipses (U+2026)", k_ellipses, ellipses);
        if (form.slot == k_long_lines_slot &&
            !std::equal(long_lengths.begin(), long_lengths.end(), k_long_line_lengths.begin(),
                        k_long_line_lengths.end())) {
            std::string got;
            for (const int n : long_lengths)
                got += (got.empty() ? "" : ", ") + std::to_string(n);
            fail(file, 0,
                 "expected two lines longer than 50 characters, of 84 and 77, got " +
                     (got.empty() ? std::string("none") : got));
        }
    }

    // Line cues.

    void check_line_cues() {
        int total = 0;
        Hundredths longest = -1;
        std::pair<int, int> longest_at{0, 0};  // slot, line
        for (const LineCueFigures& figures : k_line_cues) {
            const SlotContent& s = m_pack.slot(figures.slot);
            if (!s.line_cues) continue;
            const std::vector<double>& cues = *s.line_cues;
            const fs::path file = file_of(figures.slot, "line_cues.tsv");
            const std::vector<int>& lines = s.lines.line_cues;
            total += static_cast<int>(cues.size());
            check_count_and_ends(file, "line cues", figures.count, cues.size(), figures.first,
                                 figures.last, cues.empty() ? 0 : hundredths(cues.front()),
                                 cues.empty() ? 0 : hundredths(cues.back()));
            for (std::size_t k = 1; k < cues.size(); ++k) {
                const int line = line_at(lines, k);
                const Hundredths gap = hundredths(cues[k]) - hundredths(cues[k - 1]);
                const std::string pair = "cue " + std::to_string(k + 1) + " at " +
                                         time_text(cues[k]) + " s and cue " + std::to_string(k) +
                                         " at " + time_text(cues[k - 1]) + " s";
                if (gap <= 0) {
                    fail(file, line, pair + ": expected times increasing strictly");
                } else if (gap < k_min_line_gap) {
                    fail(file, line,
                         pair + " lie " + time_text(gap) + " s apart: expected at least 0.37 s");
                } else if (gap == k_min_line_gap &&
                           !(figures.slot == k_min_gap_slot && k + 1 == k_min_gap_cue)) {
                    fail(file, line,
                         pair + " lie exactly 0.37 s apart: only slot 18's cues 38 and 39 do");
                }
                if (gap > longest) {
                    longest = gap;
                    longest_at = {figures.slot, line};
                }
            }
        }
        if (longest > k_max_line_gap) {
            fail(file_of(longest_at.first, "line_cues.tsv"), longest_at.second,
                 "gap of " + time_text(longest) +
                     " s before this cue: the longest gap between line cues is 67.34 s");
        } else if (longest >= 0 && longest < k_max_line_gap) {
            fail(slots_dir(), 0,
                 "the longest gap between line cues is " + time_text(longest) +
                     " s: expected one of 67.34 s");
        }
        check_total("line cues", k_line_cue_total, total);
        for (const TellingCue& t : k_telling_line_cues) {
            const SlotContent& s = m_pack.slot(t.slot);
            if (!s.line_cues) continue;
            const auto index = static_cast<std::size_t>(t.cue - 1);
            const fs::path file = file_of(t.slot, "line_cues.tsv");
            if (index >= s.line_cues->size()) {
                fail(file, 0, "missing cue " + std::to_string(t.cue) + " at " + time_text(t.time));
            } else if (hundredths((*s.line_cues)[index]) != t.time) {
                fail(file, line_at(s.lines.line_cues, index),
                     "expected cue " + std::to_string(t.cue) + " at " + time_text(t.time) +
                         " s, got " + time_text((*s.line_cues)[index]));
            }
        }
    }

    void check_count_and_ends(const fs::path& file, std::string_view what, int count,
                              std::size_t got_count, Hundredths first, Hundredths last,
                              Hundredths got_first, Hundredths got_last,
                              std::string_view first_word = "first") {
        if (static_cast<std::size_t>(count) != got_count) {
            fail(file, 0,
                 "expected " + std::to_string(count) + " " + std::string(what) + ", got " +
                     std::to_string(got_count));
        }
        if (got_count == 0 || count == 0) return;
        if (got_first != first) {
            fail(file, 0,
                 "expected the " + std::string(first_word) + " at " + time_text(first) +
                     " s, got " + time_text(got_first));
        }
        if (got_last != last) {
            fail(file, 0,
                 "expected the last at " + time_text(last) + " s, got " + time_text(got_last));
        }
    }

    void check_total(std::string_view what, int expected, int got) {
        if (expected != got) {
            fail(slots_dir(), 0,
                 "expected " + std::to_string(expected) + " " + std::string(what) +
                     " in all, got " + std::to_string(got));
        }
    }

    // Whole-second entries of the line marker.

    void check_whole_seconds() {
        for (const WholeSecondFigures& figures : k_whole_seconds) {
            const SlotContent& s = m_pack.slot(figures.slot);
            if (!s.whole_seconds) continue;
            const fs::path file = file_of(figures.slot, "whole_seconds.tsv");
            std::vector<int> seconds;
            std::vector<int> extras;
            for (std::size_t j = 0; j < s.whole_seconds->size(); ++j) {
                const WholeSecondEntry& e = (*s.whole_seconds)[j];
                const int line = line_at(s.lines.whole_seconds, j);
                const auto step = std::lround(e.step);
                if (step == k_page_step_units) {
                    const int flag = static_cast<int>(seconds.size()) + 2;
                    if (e.flag != flag) {
                        fail(file, line,
                             "expected flag a" + std::to_string(flag) + ", got a" +
                                 std::to_string(e.flag));
                    }
                    if (!seconds.empty() && e.second <= seconds.back()) {
                        fail(file, line,
                             "second " + std::to_string(e.second) +
                                 " is not after the entry before it: expected seconds increasing");
                    }
                    seconds.push_back(e.second);
                } else if (step == k_extra_step_units) {
                    if (e.flag != k_extra_flag) {
                        fail(file, line,
                             "expected flag a30 on the 20-unit entry, got a" +
                                 std::to_string(e.flag));
                    }
                    if (!figures.extra) {
                        fail(file, line, "unexpected 20-unit entry: slot 24 has none");
                    } else if (e.second != *figures.extra) {
                        fail(file, line,
                             "expected the 20-unit entry at second " +
                                 std::to_string(*figures.extra) + ", got " +
                                 std::to_string(e.second));
                    }
                    extras.push_back(e.second);
                } else {
                    fail(file, line,
                         "expected a step of 250 or 20 units, got " + std::to_string(step));
                }
            }
            check_count_and_ends(file, "entries of 250 units", figures.count, seconds.size(),
                                 figures.first * 100, figures.last * 100,
                                 seconds.empty() ? 0 : seconds.front() * 100,
                                 seconds.empty() ? 0 : seconds.back() * 100);
            const std::size_t expected_extras = figures.extra ? 1 : 0;
            if (figures.extra && extras.size() != expected_extras) {
                fail(file, 0,
                     "expected one 20-unit entry with flag a30 at second " +
                         std::to_string(*figures.extra) + ", got " + std::to_string(extras.size()));
            }
            m_whole_seconds[figures.slot] = seconds;
        }
    }

    // Word cues.

    void check_word_cues() {
        int total = 0;
        int far_from_grid = 0;
        for (const WordCueFigures& figures : k_word_cues) {
            const SlotContent& s = m_pack.slot(figures.slot);
            if (!s.word_cues) continue;
            total += static_cast<int>(s.word_cues->size());
            far_from_grid += check_word_block(figures, s);
        }
        check_total("word cues", k_word_cue_total, total);
        if (far_from_grid * 100 > total * k_grid_far_percent) {
            fail(slots_dir(), 0,
                 std::to_string(far_from_grid) +
                     " word cues lie more than 10 units off their grid row: expected nearly all "
                     "within 10 (at most 2%)");
        }
        for (const TellingWordCue& t : k_telling_word_cues) {
            const SlotContent& s = m_pack.slot(t.slot);
            if (!s.word_cues) continue;
            const auto index = static_cast<std::size_t>(t.cue - 1);
            const fs::path file = file_of(t.slot, "word_cues.tsv");
            const std::string want = time_text(t.time) + " s to (" + std::to_string(t.x) + ", " +
                                     std::to_string(t.y) + ")";
            if (index >= s.word_cues->size()) {
                fail(file, 0, "missing cue " + std::to_string(t.cue) + " at " + want);
                continue;
            }
            const WordCue& c = (*s.word_cues)[index];
            if (hundredths(c.time) != t.time || c.x != t.x || c.y != t.y) {
                fail(file, line_at(s.lines.word_cues, index),
                     "expected cue " + std::to_string(t.cue) + " at " + want + ", got " +
                         time_text(c.time) + " s to (" + std::to_string(c.x) + ", " +
                         std::to_string(c.y) + ")");
            }
        }
    }

    // Returns the number of cues further than 10 units from their grid row.
    int check_word_block(const WordCueFigures& figures, const SlotContent& s) {
        const std::vector<WordCue>& cues = *s.word_cues;
        const fs::path file = file_of(figures.slot, "word_cues.tsv");
        const auto line = [&](std::size_t i) { return line_at(s.lines.word_cues, i); };
        int far = 0;
        std::set<Hundredths> times;
        std::set<std::pair<int, int>> positions;
        std::vector<int> rows_used;
        std::size_t row_start = 0;
        for (std::size_t i = 0; i < cues.size(); ++i) {
            const WordCue& c = cues[i];
            const int row = grid_row(c.y);
            const int off = std::abs(c.y - grid_y(row));
            if (row < 0 || row > k_grid_last_row || off > k_grid_tolerance) {
                fail(file, line(i),
                     "y " + std::to_string(c.y) +
                         " is off the grid: expected within 23 units of 86 + 80 r for a row r from "
                         "0 to 75");
            } else if (off > k_grid_near) {
                ++far;
            }
            if (!times.insert(hundredths(c.time)).second) {
                fail(file, line(i), "time " + time_text(c.time) + " s repeats an earlier cue");
            }
            if (!positions.insert({c.x, c.y}).second) {
                fail(file, line(i),
                     "position (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                         ") repeats an earlier cue");
            }
            if (i > 0 && !(figures.slot == k_early_cue_slot && i == 1)) {
                const Hundredths gap = hundredths(c.time) - hundredths(cues[i - 1].time);
                if (gap <= 0) {
                    fail(file, line(i),
                         "cue " + std::to_string(i + 1) + " at " + time_text(c.time) +
                             " s is not after cue " + std::to_string(i) + " at " +
                             time_text(cues[i - 1].time) + " s: expected times increasing");
                } else if (gap < k_min_word_gap) {
                    fail(file, line(i),
                         "cue " + std::to_string(i + 1) + " comes " + time_text(gap) +
                             " s after the cue before it: expected at least 0.26 s");
                }
            }
            if (rows_used.empty() || row > rows_used.back()) {
                if (!rows_used.empty()) check_row_length(file, line(row_start), i - row_start);
                rows_used.push_back(row);
                row_start = i;
            } else if (row < rows_used.back()) {
                fail(file, line(i),
                     "y " + std::to_string(c.y) +
                         " lies above the previous row: expected each row below the one before");
            } else if (c.x <= cues[i - 1].x) {
                fail(file, line(i),
                     "x " + std::to_string(c.x) +
                         " is not right of the cue before it in the same row (x " +
                         std::to_string(cues[i - 1].x) + ")");
            }
        }
        if (!cues.empty()) check_row_length(file, line(row_start), cues.size() - row_start);

        Hundredths earliest = 0;
        int x_from = 0, x_to = 0, y_from = 0, y_to = 0;
        if (!cues.empty()) {
            const auto by_time = [](const WordCue& a, const WordCue& b) { return a.time < b.time; };
            earliest = hundredths(std::min_element(cues.begin(), cues.end(), by_time)->time);
            const auto [xa, xb] = std::minmax_element(cues.begin(), cues.end(),
                                                      [](auto& a, auto& b) { return a.x < b.x; });
            const auto [ya, yb] = std::minmax_element(cues.begin(), cues.end(),
                                                      [](auto& a, auto& b) { return a.y < b.y; });
            x_from = xa->x;
            x_to = xb->x;
            y_from = ya->y;
            y_to = yb->y;
        }
        check_count_and_ends(file, "word cues", figures.count, cues.size(), figures.earliest,
                             figures.last, earliest,
                             cues.empty() ? 0 : hundredths(cues.back().time), "earliest");
        if (!cues.empty()) {
            check_range(file, "x", figures.x_from, figures.x_to, x_from, x_to);
            check_range(file, "y", figures.y_from, figures.y_to, y_from, y_to);
        }
        check_rows_against_lines(figures.slot, file, rows_used);
        return far;
    }

    void check_row_length(const fs::path& file, int line, std::size_t cues) {
        if (cues > static_cast<std::size_t>(k_max_row_cues)) {
            fail(file, line,
                 "row of " + std::to_string(cues) + " cues starts here: expected 1 to 11");
        }
    }

    void check_range(const fs::path& file, std::string_view what, int from, int to, int got_from,
                     int got_to) {
        if (from != got_from || to != got_to) {
            fail(file, 0,
                 "expected " + std::string(what) + " from " + std::to_string(from) + " to " +
                     std::to_string(to) + " (both reached), got " + std::to_string(got_from) +
                     " to " + std::to_string(got_to));
        }
    }

    // Layout group B: the cursor's rows are the lyric lines' rows.
    void check_rows_against_lines(int slot, const fs::path& file, const std::vector<int>& rows) {
        const auto& lyrics = m_pack.slot(slot).lyrics;
        const auto& info = catalogue::slot_info(slot);
        if (!lyrics || info.layout != catalogue::LayoutGroup::b || rows.empty()) return;
        std::vector<int> text_rows;
        const std::vector<std::string_view> lines = split_crlf(*lyrics);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].empty()) text_rows.push_back(static_cast<int>(i));
        }
        if (text_rows.empty()) return;
        if (slot == k_rows_past_block_slot) {
            const int last = text_rows.back() + k_rows_past_block;
            if (rows.back() != last) {
                fail(file, 0,
                     "the cursor's rows end on grid row " + std::to_string(rows.back()) +
                         ": expected two rows past the last lyric line, row " +
                         std::to_string(last));
            }
            return;
        }
        for (const int row : rows) {
            if (!std::binary_search(text_rows.begin(), text_rows.end(), row)) {
                fail(file, 0,
                     "cues on grid row " + std::to_string(row) + " (y " +
                         std::to_string(grid_y(row)) + "), where lyric line " +
                         std::to_string(row + 1) + " holds no text");
            }
        }
        for (const int row : text_rows) {
            if (!std::binary_search(rows.begin(), rows.end(), row)) {
                fail(file, 0,
                     "no cue on grid row " + std::to_string(row) + " (y " +
                         std::to_string(grid_y(row)) + ") of lyric line " +
                         std::to_string(row + 1));
            }
        }
    }

    // Page steps.

    void check_page_steps() {
        int total = 0;
        for (const PageStepFigures& figures : k_page_steps) {
            const SlotContent& s = m_pack.slot(figures.slot);
            if (!s.page_steps) continue;
            const std::vector<int>& seconds = *s.page_steps;
            const fs::path file = file_of(figures.slot, "page_steps.txt");
            total += static_cast<int>(seconds.size());
            if (figures.count == 0 && !seconds.empty()) {
                fail(file, line_at(s.lines.page_steps, 0),
                     "expected an empty block: slot " + std::to_string(figures.slot) +
                         " never steps");
                continue;
            }
            check_count_and_ends(file, "page steps", figures.count, seconds.size(),
                                 figures.first * 100, figures.last * 100,
                                 seconds.empty() ? 0 : seconds.front() * 100,
                                 seconds.empty() ? 0 : seconds.back() * 100);
            for (std::size_t j = 1; j < seconds.size(); ++j) {
                if (seconds[j] <= seconds[j - 1]) {
                    fail(file, line_at(s.lines.page_steps, j),
                         "second " + std::to_string(seconds[j]) + " is not after " +
                             std::to_string(seconds[j - 1]) + ": expected seconds increasing");
                }
            }
        }
        check_total("page steps", k_page_step_total, total);
        for (const TellingSeconds& t : k_telling_page_steps) {
            const auto& steps = m_pack.slot(t.slot).page_steps;
            if (!steps) continue;
            check_seconds(file_of(t.slot, "page_steps.txt"), t.whole, t.seconds, *steps);
        }
        for (const int slot : k_page_steps_as_whole_seconds) {
            const auto& steps = m_pack.slot(slot).page_steps;
            const auto it = m_whole_seconds.find(slot);
            if (!steps || it == m_whole_seconds.end()) continue;
            if (*steps != it->second) {
                fail(file_of(slot, "page_steps.txt"), 0,
                     "expected the seconds of the slot's 250-unit whole-second entries");
            }
        }
    }

    void check_seconds(const fs::path& file, bool whole, const std::vector<int>& expected,
                       const std::vector<int>& got) {
        const auto list = [](const std::vector<int>& v) {
            std::string out;
            for (const int n : v)
                out += (out.empty() ? "" : ", ") + std::to_string(n);
            return out;
        };
        if (whole) {
            if (got != expected) fail(file, 0, "expected the seconds " + list(expected));
            return;
        }
        for (const int second : expected) {
            if (std::find(got.begin(), got.end(), second) == got.end()) {
                fail(file, 0, "expected second " + std::to_string(second) + " among the steps");
            }
        }
    }

    // Captions.

    void check_captions() {
        for (const CaptionFigures& figures : k_captions) {
            const auto& captions = m_pack.slot(figures.slot).captions;
            if (!captions) continue;
            check_caption_table(figures, *captions, m_pack.slot(figures.slot).lines.captions);
        }
        for (const TellingWindows& t : k_telling_windows) {
            const auto& captions = m_pack.slot(t.slot).captions;
            if (!captions) continue;
            const fs::path file = file_of(t.slot, "captions.tsv");
            const auto index = static_cast<std::size_t>(t.caption - 1);
            std::string want;
            for (const auto& [lower, upper] : t.windows) {
                want += (want.empty() ? "" : " ") + time_text(lower) + "-" + time_text(upper);
            }
            if (index >= captions->size()) {
                fail(file, 0, "missing caption " + std::to_string(t.caption) + " with " + want);
                continue;
            }
            const auto& windows = (*captions)[index].windows;
            bool same =
                t.all ? windows.size() == t.windows.size() : windows.size() >= t.windows.size();
            for (std::size_t w = 0; same && w < t.windows.size(); ++w) {
                same = hundredths(windows[w].lower) == t.windows[w].first &&
                       hundredths(windows[w].upper) == t.windows[w].second;
            }
            if (!same) {
                fail(file, line_at(m_pack.slot(t.slot).lines.captions, index),
                     "expected caption " + std::to_string(t.caption) + " with " +
                         (t.all ? "the windows " : "first windows ") + want);
            }
        }
    }

    void check_caption_table(const CaptionFigures& figures, const std::vector<Caption>& captions,
                             const std::vector<int>& lines) {
        const fs::path file = file_of(figures.slot, "captions.tsv");
        int windows = 0;
        int lines_from = 0;
        int lines_to = 0;
        Hundredths earliest = 0;
        Hundredths latest = 0;
        std::array<int, k_max_windows + 1> with{};
        for (std::size_t c = 0; c < captions.size(); ++c) {
            const Caption& caption = captions[c];
            const int line = line_at(lines, c);
            const int caption_lines =
                static_cast<int>(std::count(caption.text.begin(), caption.text.end(), '#')) + 1;
            for (const auto& part : split_fields(caption.text)) {
                if (part.find_first_not_of(' ') == std::string_view::npos) {
                    fail(file, line, "empty caption line: expected text between the '#'");
                    break;
                }
            }
            lines_from = c == 0 ? caption_lines : std::min(lines_from, caption_lines);
            lines_to = std::max(lines_to, caption_lines);
            const std::size_t n = caption.windows.size();
            windows += static_cast<int>(n);
            if (n > k_max_windows) {
                fail(file, line,
                     "caption with " + std::to_string(n) + " windows: expected one to four");
            } else {
                ++with[n];
            }
            for (std::size_t w = 0; w < n; ++w) {
                const Hundredths lower = hundredths(caption.windows[w].lower);
                const Hundredths upper = hundredths(caption.windows[w].upper);
                const std::string window = time_text(lower) + "-" + time_text(upper);
                if (lower >= upper) {
                    fail(file, line, "window " + window + ": expected lower < upper");
                }
                if (w > 0 && (lower <= hundredths(caption.windows[w - 1].lower) ||
                              upper <= hundredths(caption.windows[w - 1].upper))) {
                    fail(file, line,
                         "window " + window +
                             " comes before the window ahead of it: expected the windows of a "
                             "caption in time order");
                }
                earliest = (c == 0 && w == 0) ? lower : std::min(earliest, lower);
                latest = std::max(latest, upper);
            }
            if (c > 0 && n > 0 && !captions[c - 1].windows.empty() &&
                caption.windows.front().lower < captions[c - 1].windows.front().lower) {
                fail(file, line,
                     "caption starts before the caption ahead of it: expected captions ordered by "
                     "their first window");
            }
        }
        const auto compare = [&](const std::string& what, int expected, int got) {
            if (expected != got) {
                fail(file, 0,
                     "expected " + std::to_string(expected) + " " + what + ", got " +
                         std::to_string(got));
            }
        };
        compare("captions", figures.captions, static_cast<int>(captions.size()));
        compare("windows", figures.windows, windows);
        compare("captions with 4 windows", figures.with_4, with[4]);
        compare("captions with 3 windows", figures.with_3, with[3]);
        compare("captions with 2 windows", figures.with_2, with[2]);
        if (captions.empty()) return;
        if (lines_from != figures.lines_from || lines_to != figures.lines_to) {
            fail(file, 0,
                 "expected " + std::to_string(figures.lines_from) + " to " +
                     std::to_string(figures.lines_to) + " lines per caption, got " +
                     std::to_string(lines_from) + " to " + std::to_string(lines_to));
        }
        if (earliest != figures.earliest) {
            fail(file, 0,
                 "expected the earliest window start at " + time_text(figures.earliest) +
                     " s, got " + time_text(earliest));
        }
        if (latest != figures.latest) {
            fail(file, 0,
                 "expected the latest window end at " + time_text(figures.latest) + " s, got " +
                     time_text(latest));
        }
    }

    static std::vector<std::string_view> split_fields(std::string_view text) {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('#', start);
            parts.push_back(text.substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        return parts;
    }

    // Images, fonts, tracks.

    void check_images() {
        const fs::path file = m_pack.root / "images.tsv";
        for (const ImageFigures& want : k_images) {
            const ImageDef* image = m_pack.image(want.name);
            if (!image) {
                fail(file, 0, "missing image " + std::string(want.name));
                continue;
            }
            if (want.frames != 0 && image->frames != want.frames) {
                fail(file, image->line,
                     std::string(want.name) + ": expected " + std::to_string(want.frames) +
                         " frames, got " + std::to_string(image->frames));
            }
            if (want.frame_width != 0 &&
                (image->frame_width != want.frame_width || image->height != want.height)) {
                fail(file, image->line,
                     std::string(want.name) + ": expected frames of " +
                         std::to_string(want.frame_width) + " x " + std::to_string(want.height) +
                         ", got " + std::to_string(image->frame_width) + " x " +
                         std::to_string(image->height));
            }
        }
    }

    void check_fonts() {
        for (const std::string_view name : k_fonts) {
            if (!m_pack.font(name)) {
                fail(m_pack.root / "fonts.tsv", 0, "missing font " + std::string(name));
            }
        }
    }

    // The latest time, in hundredths, that a slot's tables reach on its track.
    Hundredths reach_of(int slot) const {
        const SlotContent& s = m_pack.slot(slot);
        Hundredths reach = 0;
        if (s.line_cues) {
            for (const double t : *s.line_cues)
                reach = std::max(reach, hundredths(t));
        }
        if (s.word_cues) {
            for (const WordCue& c : *s.word_cues)
                reach = std::max(reach, hundredths(c.time));
        }
        if (s.whole_seconds) {
            for (const auto& e : *s.whole_seconds)
                reach = std::max(reach, Hundredths{e.second} * 100);
        }
        if (s.page_steps) {
            for (const int n : *s.page_steps)
                reach = std::max(reach, Hundredths{n} * 100);
        }
        if (s.captions) {
            for (const Caption& c : *s.captions) {
                for (const auto& w : c.windows)
                    reach = std::max(reach, hundredths(w.upper));
            }
        }
        return reach;
    }

    void check_tracks() {
        const fs::path file = m_pack.root / "tracks.tsv";
        std::map<std::string_view, std::pair<Hundredths, int>> reach;  // track: time, slot
        for (const catalogue::SlotInfo& info : catalogue::k_catalogue) {
            auto& [time, slot] = reach[info.track];
            const Hundredths r = reach_of(info.slot);
            if (slot == 0 || r > time) {
                time = r;
                slot = info.slot;
            }
        }
        for (const auto& [name, needed] : reach) {
            const TrackDef* track = m_pack.track(name);
            if (!track) {
                fail(file, 0,
                     "missing track " + std::string(name) + " of slot " +
                         std::to_string(needed.second));
                continue;
            }
            if (m_pack.tracks_read && hundredths(track->seconds) <= needed.first) {
                fail(file, track->line,
                     std::string(name) + " lasts " + time_text(track->seconds) +
                         " s: expected longer than " + time_text(needed.first) + " s, which slot " +
                         std::to_string(needed.second) + "'s tables reach");
            }
        }
    }

    const Pack& m_pack;
    std::vector<LoadError> m_errors;
    std::map<int, std::vector<int>> m_whole_seconds;  // 250-unit seconds by slot
};

}  // namespace

std::vector<LoadError> check_pack(const Pack& pack) {
    return Checker(pack).run();
}

}  // namespace lirik::content
