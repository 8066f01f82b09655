// The shipped pack against the real fonts and the authoring sources it was written from.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/pack.h"
#include "platform/fonts/ttf_metrics.h"
#include "runtime/text_layout.h"

namespace lirik::content {
namespace {

namespace fs = std::filesystem;

const fs::path k_pack = fs::path(LIRIK_CONTENT_DIR);
const fs::path k_dejavu = "/usr/share/fonts/truetype/dejavu";
constexpr double k_wrap = 845;
constexpr double k_centre_x = 425;

// A file that cannot be opened gives an empty string and no error, so a missing table looks like
// one without rows to the callers below.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Slot folders have two-digit names: 7 gives "07", while 11 stays as it is.
std::string slot_dir(int slot) {
    std::string out = std::to_string(slot);
    if (out.size() < 2) out.insert(out.begin(), '0');
    return out;
}

// The pack's own fonts.tsv, opened as the app opens it.
std::unique_ptr<fonts::TtfFonts> pack_fonts() {
    std::vector<FontDef> defs;
    std::istringstream in(read_bytes(k_pack / "fonts.tsv"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream cols(line);
        FontDef def;
        std::string file, hinting;
        cols >> def.name >> file >> def.point_size >> hinting;
        // A file of that name in the pack's own fonts folder wins over the system one.
        def.file = fs::exists(k_pack / "fonts" / file) ? k_pack / "fonts" / file : k_dejavu / file;
        def.folder = fs::canonical(def.file.parent_path());
        // Any word but "none", and a missing fourth column too, means light hinting.
        def.hinting = hinting == "none" ? Hinting::none : Hinting::light;
        defs.push_back(def);
    }
    std::string error;
    auto opened = fonts::TtfFonts::open(defs, error);
    // EXPECT lets the function go on and return null after a failure, which is why the tests stop
    // on ASSERT_TRUE(fonts) before they use the result.
    EXPECT_TRUE(opened) << error;
    return opened;
}

struct Cue {
    double time;
    int x;
    int y;
};

// Cues keep the order of the file, and expect_cues_on_words relies on it when it groups neighbours
// into rows.
std::vector<Cue> word_cues(int slot) {
    std::vector<Cue> cues;
    std::istringstream in(read_bytes(k_pack / "slots" / slot_dir(slot) / "word_cues.tsv"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream cols(line);
        Cue c{};
        cols >> c.time >> c.x >> c.y;
        cues.push_back(c);
    }
    return cues;
}

std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

TEST(ContentFonts, font0_wraps_exactly_the_two_long_lines_of_slot_11) {
    const auto fonts = pack_fonts();
    ASSERT_TRUE(fonts);
    for (int slot = 1; slot <= 25; ++slot) {
        const std::string block = read_bytes(k_pack / "slots" / slot_dir(slot) / "lyrics.txt");
        // With -1 for the wrap width the lines stay whole and can be measured; the second call
        // wraps at 845 for comparison.
        const auto unwrapped = break_lines(block, LineBreaks::newline, -1, "font0", *fonts);
        std::vector<std::string> wide;
        for (const auto& line : unwrapped)
            if (fonts->text_width("font0", line) > k_wrap) wide.push_back(line);
        const auto drawn = break_lines(block, LineBreaks::newline, k_wrap, "font0", *fonts);
        if (slot == 11) {
            ASSERT_EQ(wide.size(), 2U);
            EXPECT_EQ(wide[0].size(), 84U);
            EXPECT_EQ(wide[1].size(), 77U);
            EXPECT_EQ(drawn.size(), unwrapped.size() + 2) << "each long line takes two pitches";
        } else {
            // The streamed message is evaluated only when the expectation fails, so wide.front()
            // is not reached on an empty list.
            EXPECT_TRUE(wide.empty()) << "slot " << slot << ": " << wide.front();
            EXPECT_EQ(drawn.size(), unwrapped.size()) << "slot " << slot;
        }
    }
}

TEST(ContentFonts, font1_keeps_the_readout_label_on_screen_and_clear_of_the_minutes) {
    const auto fonts = pack_fonts();
    ASSERT_TRUE(fonts);
    const double label = fonts->text_width("font1", "Waktu = ");
    const double minutes = fonts->text_width("font1", "00");
    EXPECT_LT(label / 2, 50) << "centred on x 50, the label must not pass the left edge";
    // Both texts are centred, so half a width gives the edges that face each other: a label 80
    // wide would end at 90, and minutes 20 wide would start at 110.
    EXPECT_LT(50 + label / 2, 120 - minutes / 2) << "the label must not touch the minutes";
}

// Lays a slot's block out as its lyric sheet draws it and checks that the cues of each cursor
// row stand, left to right, on successive groups of that line's words.
void expect_cues_on_words(int slot, const FontMetrics& metrics) {
    const std::string block = read_bytes(k_pack / "slots" / slot_dir(slot) / "lyrics.txt");
    const DrawState state{"font0", k_white, HAlign::centre, VAlign::top};
    const auto ops = layout_text(TextBlock{block, k_centre_x, 120, k_wrap, 80}, state, metrics);
    const auto cues = word_cues(slot);
    constexpr int tolerance = 6;
    std::size_t i = 0;
    int drawn_rows = 0;
    while (i < cues.size()) {
        // Cursor rows start at y 86 and lie 80 apart. A cue at y 172 gives 86 / 80 = 1.075, hence
        // row 1; rounding lets a cue stand a little off its row.
        const long row = std::lround((cues[i].y - 86) / 80.0);
        std::size_t end = i;
        while (end < cues.size() && std::lround((cues[end].y - 86) / 80.0) == row)
            ++end;
        const TextOp* line = nullptr;
        // The line of row r is drawn at y 120 + 80r, so row 2 needs an op at 280. The pointer
        // stays null when nothing is drawn at that height.
        for (const auto& op : ops)
            if (std::abs(op.y - (120 + 80.0 * static_cast<double>(row))) < 0.5) line = &op;
        if (line == nullptr) {
            // Only slot 21's spoken outro runs past the drawn block.
            EXPECT_EQ(slot, 21) << "slot " << slot << ": cursor row " << row << " has no line";
            i = end;
            continue;
        }
        ++drawn_rows;
        const auto words = split_words(line->text);
        std::vector<double> starts, ends;
        std::string prefix;
        // Each edge is the width of the whole text up to it, so the spaces count as they do in the
        // drawn line: "satu dua" is measured as "", "satu", "satu " and "satu dua".
        for (const auto& w : words) {
            if (!prefix.empty()) prefix += ' ';
            starts.push_back(metrics.text_width("font0", prefix));
            prefix += w;
            ends.push_back(metrics.text_width("font0", prefix));
        }
        // Backtracking search: the cue takes one or more words from `word` on, its x must be near
        // the middle of that group, and the remaining cues must use up the remaining words
        // exactly. Two cues on three words try 1 + 2, then 2 + 1. It is a std::function because
        // the lambda calls itself by name.
        const std::function<bool(std::size_t, std::size_t)> fits = [&](std::size_t cue,
                                                                       std::size_t word) {
            if (cue == end) return word == words.size();
            for (std::size_t last = word; last < words.size(); ++last) {
                const double centre = line->left + (starts[word] + ends[last]) / 2;
                if (std::abs(centre - cues[cue].x) <= tolerance && fits(cue + 1, last + 1))
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(fits(i, 0)) << "slot " << slot << ": cues " << i + 1 << ".." << end
                                << " do not stand on the words of '" << line->text << "'";
        i = end;
    }
    // Each run of cues that found a line counted once, so a drawn line without cues leaves the
    // count short.
    EXPECT_EQ(drawn_rows, static_cast<int>(ops.size())) << "slot " << slot
                                                        << ": a sung line "
                                                           "has no cursor row";
}

TEST(ContentAuthoring, word_cues_of_slots_21_to_25_stand_on_the_drawn_words) {
    const auto fonts = pack_fonts();
    ASSERT_TRUE(fonts);
    for (int slot = 21; slot <= 25; ++slot)
        expect_cues_on_words(slot, *fonts);
}

TEST(ContentAuthoring, the_committed_tables_are_what_the_song_sources_give) {
    const std::string tool = std::string(LIRIK_TOOLS_DIR) + "/cueauthor/cueauthor";
    ASSERT_TRUE(fs::exists(tool)) << "build the cueauthor target first";
    FILE* pipe = ::popen((tool + " --check 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // The output is read to its end before pclose, so the tool can finish writing and its report
    // is whole when the check fails.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int raw = ::pclose(pipe);
    // WEXITSTATUS has a meaning only after WIFEXITED holds, so a tool killed by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
}

}  // namespace
}  // namespace lirik::content
