/*
 * Compares finished tables with the targets and pins of their sources and returns a list of
 * messages, empty when all agrees. verify walks the songs and checks the tables each slot has; a
 * failed check does not end the run, so one run can report many differences. The checkers share
 * one Report, and some also add to running counters that verify tests against pack-wide figures
 * after the last song. Songs and tables are matched by index, so both lists must be in the same
 * order.
 */
#include "cueauthor/verify.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "runtime/layout.h"

namespace cueauthor {
namespace {

constexpr int k_row_left = 50;
constexpr int k_list_width = lirik::k_layout_width;
// Distances of a word cue from its grid row: up to 10 passes silently, from 11 on it is counted
// towards a pack-wide share, and from 24 on the cue is reported as well.
constexpr int k_loose_y = 10;
constexpr int k_far_y = 23;
// 0.26 s, the least time allowed between neighbouring word cues.
constexpr Centis k_word_gap = 26;

// Collects failures in the caller's vector, which it holds by reference and which must outlive it.
// Slot 0 stands for the whole pack.
class Report final {
  public:
    explicit Report(std::vector<std::string>& out) : m_out(out) {}
    void check(bool ok, int slot, const std::string& what) {
        if (!ok) m_out.push_back("slot " + std::to_string(slot) + ": " + what);
    }

  private:
    std::vector<std::string>& m_out;
};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so an ellipsis is three bytes
// but one character.
std::size_t code_points(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string t(Centis c) {
    return format_centis(c);
}

void check_row(Report& r, const SlotTables& s, const Fonts& fonts) {
    const bool title_alone = s.slot == 19 || s.slot >= 21;
    const auto dash = s.row.find(" - ");
    if (title_alone) {
        r.check(dash == std::string::npos && !s.row.empty(), s.slot, "the row is the title alone");
    } else {
        // Asks for exactly one separator with text on both sides: dash > 0 needs a singer and dash
        // + 3 < size needs a title. The npos test comes first because the later terms mean nothing
        // without a match.
        r.check(dash != std::string::npos && dash > 0 && dash + 3 < s.row.size() &&
                    s.row.find(" - ", dash + 1) == std::string::npos,
                s.slot, "the row reads 'singer - title'");
    }
    r.check(k_row_left + fonts.font1.width(s.row) < k_list_width, s.slot,
            "the row runs off the list");
}

void check_block(Report& r, const SongSource& song, const SlotTables& s, int& long_lines,
                 const Fonts& fonts) {
    const auto& lines = s.block_lines;
    const auto& form = *song.form;
    int text = 0;
    int empty_between = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            ++text;
            continue;
        }
        const bool last = i + 1 == lines.size();
        // An empty last line is left out of this count and of the neighbour test, yet it still
        // counts as a position below.
        if (!last) {
            ++empty_between;
            r.check(i > 0 && !lines[i - 1].empty() && !lines[i + 1].empty(), s.slot,
                    "an empty line stands alone between two stanzas");
        }
    }
    r.check(text == form.text_lines, s.slot,
            "text lines " + std::to_string(text) + ", want " + std::to_string(form.text_lines));
    r.check(empty_between == form.empty_lines, s.slot,
            "empty lines " + std::to_string(empty_between) + ", want " +
                std::to_string(form.empty_lines));
    r.check(static_cast<int>(lines.size()) == form.positions, s.slot,
            "line positions " + std::to_string(lines.size()) + ", want " +
                std::to_string(form.positions));
    const auto& bytes = *s.lyrics;
    const bool ends = bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n";
    r.check(ends == form.final_crlf, s.slot, "final CR LF");
    r.check(bytes.find("\r\n\r\n\r\n") == std::string::npos, s.slot, "two empty lines in a row");
    int ellipses = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            r.check(c >= 0x20 || c == '\r' || c == '\n', s.slot, "a control character");
            continue;
        }
        if (bytes.compare(i, 3, "\xE2\x80\xA6") == 0) {
            ++ellipses;
            // With the loop's own ++i this passes all three bytes of the ellipsis. Other bytes
            // outside ASCII are reported one by one, so a single foreign character gives several
            // messages.
            i += 2;
        } else {
            r.check(false, s.slot, "a character outside ASCII other than the ellipsis");
        }
    }
    r.check(ellipses == (s.slot == 15 ? 4 : 0), s.slot, std::to_string(ellipses) + " ellipses");
    for (const auto& line : lines) {
        const auto n = code_points(line);
        const int w = fonts.font0.width(line);
        // Either limit makes a line long. Only slot 11 may have such lines, with 84 or 77
        // characters and too wide for the wrap. Unexpected ones are counted too, so they also
        // upset the pack-wide count of two.
        if (n > 50 || w > k_wrap_width) {
            ++long_lines;
            const bool expected = s.slot == 11 && (n == 84 || n == 77) && w > k_wrap_width;
            r.check(expected, s.slot,
                    "line of " + std::to_string(n) + " characters, " + std::to_string(w) +
                        " units: '" + line + "'");
        }
    }
}

// at_shortest and longest run on over the slots, so neither may be reset here; verify judges them
// after the last song.
void check_line_cues(Report& r, const SongSource& song, const SlotTables& s, int& at_shortest,
                     Centis& longest, const PackSource& pack) {
    const auto& cues = *s.line_cues;
    const auto& tg = *song.line_targets;
    r.check(static_cast<int>(cues.size()) == tg.count, s.slot, "line cue count");
    if (cues.empty()) return;
    r.check(cues.front() == tg.first && cues.back() == tg.last, s.slot, "line cue ends");
    for (const auto& [cue, time] : song.line_pins)
        r.check(cues[static_cast<std::size_t>(cue - 1)] == time, s.slot,
                "line cue " + std::to_string(cue) + " is not " + t(time));
    for (std::size_t i = 1; i < cues.size(); ++i) {
        const Centis gap = cues[i] - cues[i - 1];
        r.check(gap >= pack.shortest_line_gap, s.slot,
                "line cues " + std::to_string(i) + "/" + std::to_string(i + 1) + " only " + t(gap) +
                    " apart");
        if (gap == pack.shortest_line_gap) ++at_shortest;
        longest = std::max(longest, gap);
    }
}

void check_word_cues(Report& r, const SongSource& song, const SlotTables& s, int& far_count) {
    const auto& cues = *s.word_cues;
    const auto& tg = *song.word_targets;
    r.check(static_cast<int>(cues.size()) == tg.count, s.slot,
            "word cue count " + std::to_string(cues.size()));
    if (cues.empty()) return;
    Centis earliest = cues.front().time;
    Centis latest = cues.front().time;
    int x_lo = cues[0].x, x_hi = cues[0].x, y_lo = cues[0].y, y_hi = cues[0].y;
    std::set<Centis> times;
    std::set<std::pair<int, int>> places;
    for (const auto& c : cues) {
        earliest = std::min(earliest, c.time);
        latest = std::max(latest, c.time);
        x_lo = std::min(x_lo, c.x);
        x_hi = std::max(x_hi, c.x);
        y_lo = std::min(y_lo, c.y);
        y_hi = std::max(y_hi, c.y);
        r.check(times.insert(c.time).second, s.slot, "repeated time " + t(c.time));
        r.check(places.emplace(c.x, c.y).second, s.slot, "repeated position");
    }
    r.check(earliest == tg.earliest, s.slot, "earliest word cue " + t(earliest));
    // Both terms are needed: the last cue in the list must also be the latest one, which a cue out
    // of time order could break.
    r.check(cues.back().time == tg.last && latest == tg.last, s.slot, "last word cue");
    r.check(x_lo == tg.x_min && x_hi == tg.x_max, s.slot,
            "x runs " + std::to_string(x_lo) + ".." + std::to_string(x_hi));
    r.check(y_lo == tg.y_min && y_hi == tg.y_max, s.slot,
            "y runs " + std::to_string(y_lo) + ".." + std::to_string(y_hi));
    for (const auto& pin : song.word_pins) {
        const auto& c = cues[static_cast<std::size_t>(pin.cue - 1)];
        r.check(c.time == pin.time && c.x == pin.x && c.y == pin.y, s.slot,
                "word cue " + std::to_string(pin.cue) + " is not as pinned");
    }
    const auto late = [&](std::size_t i) {
        return std::any_of(song.word_pins.begin(), song.word_pins.end(), [&](const WordPin& p) {
            return p.late && static_cast<std::size_t>(p.cue - 1) == i;
        });
    };
    for (std::size_t i = 1; i < cues.size(); ++i) {
        // A late cue breaks the time order on both sides, so the gaps before and after it are
        // skipped: with cue 5 late, 4/5 and 5/6 are not tested. For the rest, a gap of at least 26
        // also proves that times rise.
        if (late(i) || late(i - 1)) continue;
        r.check(cues[i].time - cues[i - 1].time >= k_word_gap, s.slot,
                "word cues " + std::to_string(i) + "/" + std::to_string(i + 1) + " only " +
                    t(cues[i].time - cues[i - 1].time) + " apart");
    }
    // Rows: consecutive cues on one grid row, each row lower than the last.
    std::vector<int> grid_rows;
    int in_row = 0;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const auto& c = cues[i];
        // Dividing by a double and rounding finds the nearest grid row, so a cue may lie above or
        // below its row; integer division would cut towards zero.
        const int grid = static_cast<int>(std::lround((c.y - k_grid_top) / double(k_grid_pitch)));
        const int off = std::abs(c.y - (k_grid_top + k_grid_pitch * grid));
        r.check(off <= k_far_y, s.slot, "word cue " + std::to_string(i + 1) + " far off the grid");
        if (off > k_loose_y) ++far_count;
        if (grid_rows.empty() || grid != grid_rows.back()) {
            // Rows may be skipped but not revisited. The new row is entered even after a failure,
            // so later cues are compared with it.
            r.check(grid_rows.empty() || grid > grid_rows.back(), s.slot,
                    "word cue " + std::to_string(i + 1) + " goes up a row");
            // in_row still holds the size of the row just finished and is reset only afterwards.
            // The last row has no successor, so it is tested after the loop.
            r.check(grid_rows.empty() || (in_row >= 1 && in_row <= 11), s.slot, "row size");
            grid_rows.push_back(grid);
            in_row = 1;
        } else {
            r.check(c.x > cues[i - 1].x, s.slot,
                    "word cue " + std::to_string(i + 1) + " steps left within its row");
            ++in_row;
        }
    }
    r.check(in_row >= 1 && in_row <= 11, s.slot, "last row size");
    // From slot 21 on, the cues must visit the non-empty lines of the block in order: a block of
    // text, text, empty, text wants rows 0, 1 and 3.
    if (s.slot >= 21) {
        std::vector<int> want;
        for (std::size_t i = 0; i < s.block_lines.size(); ++i)
            if (!s.block_lines[i].empty()) want.push_back(static_cast<int>(i));
        if (s.slot == 21) {
            // Slot 21 has two more rows just after its last text line. back() moves on with the
            // first push, so a last line at 7 adds 8 and 9.
            want.push_back(want.back() + 1);
            want.push_back(want.back() + 1);
        }
        r.check(grid_rows == want, s.slot, "cursor rows are not the text lines");
        for (std::size_t i = 0; i < cues.size(); ++i)
            r.check(std::abs(cues[i].x - cues[i].natural_x) <= 6, s.slot,
                    "word cue " + std::to_string(i + 1) + " lies off its words");
    }
}

// Checks one list of seconds for count, ends and rising order. Neighbours one second apart are
// allowed but collected for the caller: 40 and 41 in slot 4 add (4, 40).
void check_steps(Report& r, int slot, const std::vector<int>& steps, int count, int first, int last,
                 std::vector<std::pair<int, int>>& successive) {
    r.check(static_cast<int>(steps.size()) == count, slot, "step count");
    if (steps.empty()) return;
    r.check(steps.front() == first && steps.back() == last, slot, "step ends");
    for (std::size_t j = 1; j < steps.size(); ++j) {
        r.check(steps[j] > steps[j - 1], slot, "steps not increasing");
        if (steps[j] == steps[j - 1] + 1) successive.emplace_back(slot, steps[j - 1]);
    }
}

void check_captions(Report& r, const SongSource& song, const SlotTables& s, const Fonts& fonts) {
    const auto& tg = *song.caption_targets;
    r.check(static_cast<int>(s.captions.size()) == tg.captions, s.slot, "caption count");
    int windows = 0, four = 0, three = 0, two = 0;
    Centis earliest = 1 << 30, latest = 0, prev_first = -1;
    for (const auto& c : s.captions) {
        windows += static_cast<int>(c.windows.size());
        four += c.windows.size() == 4;
        three += c.windows.size() == 3;
        two += c.windows.size() == 2;
        r.check(!c.windows.empty() && c.windows.size() <= 4, s.slot, "1 to 4 windows");
        if (c.windows.empty()) continue;
        r.check(c.windows.front().first >= prev_first, s.slot, "captions out of order");
        prev_first = c.windows.front().first;
        for (std::size_t w = 0; w < c.windows.size(); ++w) {
            r.check(c.windows[w].first < c.windows[w].second, s.slot, "an empty window");
            // A window may start at the very time the one before it ends.
            r.check(w == 0 || c.windows[w].first >= c.windows[w - 1].second, s.slot,
                    "windows out of order");
            earliest = std::min(earliest, c.windows[w].first);
            latest = std::max(latest, c.windows[w].second);
        }
        int lines = 1;
        std::size_t start = 0;
        for (;;) {
            const auto hash = c.text.find('#', start);
            // '#' splits the text into lines. When no further one is found, hash is npos, and npos
            // - start is still at least as long as what remains, so substr takes the rest. An
            // empty text or one like 'a##b' yields an empty piece, which is reported.
            const auto piece = c.text.substr(start, hash - start);
            r.check(!piece.empty() && fonts.font0.width(piece) <= k_wrap_width, s.slot,
                    "caption line '" + piece + "'");
            if (hash == std::string::npos) break;
            ++lines;
            start = hash + 1;
        }
        r.check(lines >= tg.min_lines && lines <= tg.max_lines, s.slot,
                "lines of '" + c.text + "'");
        r.check(std::all_of(c.text.begin(), c.text.end(),
                            [](char ch) { return ch >= 0x20 && ch < 0x7F; }),
                s.slot, "caption text is plain ASCII");
    }
    r.check(windows == tg.windows, s.slot, "window count " + std::to_string(windows));
    r.check(four == tg.with_four && three == tg.with_three && two == tg.with_two, s.slot,
            "multi-window captions");
    r.check(earliest == tg.earliest && latest == tg.latest, s.slot,
            "caption span " + t(earliest) + ".." + t(latest));
}

}  // namespace

// Per-slot messages come in song order, with the pack-wide ones last. A table that is present
// needs its target set in the song, as the checks read the target directly.
std::vector<std::string> verify(const PackSource& pack, const std::vector<SongSource>& songs,
                                const std::vector<SlotTables>& tables, const Fonts& fonts) {
    std::vector<std::string> out;
    Report r(out);
    int line_total = 0, word_total = 0, page_total = 0;
    int long_lines = 0, at_shortest = 0, far = 0;
    Centis longest = 0;
    std::vector<std::pair<int, int>> successive;
    std::map<int, std::vector<int>> steps_of;
    for (std::size_t k = 0; k < songs.size(); ++k) {
        const auto& song = songs[k];
        const auto& s = tables[k];
        if (s.slot <= 25) {
            check_row(r, s, fonts);
            check_block(r, song, s, long_lines, fonts);
        }
        if (s.line_cues) {
            line_total += static_cast<int>(s.line_cues->size());
            check_line_cues(r, song, s, at_shortest, longest, pack);
        }
        if (s.word_cues) {
            word_total += static_cast<int>(s.word_cues->size());
            check_word_cues(r, song, s, far);
        }
        if (s.page_steps) {
            const auto& p = *song.page_targets;
            page_total += static_cast<int>(s.page_steps->size());
            check_steps(r, s.slot, *s.page_steps, p.count, p.first, p.last, successive);
            steps_of[s.slot] = *s.page_steps;
        }
        if (s.whole_seconds) {
            const auto& w = *song.whole_targets;
            std::vector<int> seconds;
            int flag = 2;
            for (const auto& e : *s.whole_seconds) {
                // The entry with flag 30 stands outside the numbering that starts at 2, so it
                // leaves before flag is advanced. Its step must be 20 and it must lie two seconds
                // after the first entry: with a first second of 12, extra is 14.
                if (e.flag == 30) {
                    r.check(w.extra && e.second == *w.extra && e.step == 20 &&
                                w.extra == s.whole_seconds->front().second + 2,
                            s.slot, "the 20-unit entry");
                    continue;
                }
                // flag++ runs for each ordinary entry whether or not it matches, so one wrong flag
                // gives one message and not a chain of them.
                r.check(e.flag == flag++ && e.step == 250, s.slot, "whole-second flags and steps");
                seconds.push_back(e.second);
            }
            // Outside slot 24 these seconds must repeat the page steps, so recording their pairs
            // in successive would list them twice.
            std::vector<std::pair<int, int>> ignored;
            check_steps(r, s.slot, seconds, w.count, w.first, w.last, ignored);
            if (s.slot != 24)
                r.check(s.page_steps && seconds == *s.page_steps, s.slot,
                        "whole seconds repeat the page steps");
        }
        if (song.caption_targets) check_captions(r, song, s, fonts);
    }
    r.check(line_total == pack.line_cue_total, 0, "line cues in all " + std::to_string(line_total));
    r.check(word_total == pack.word_cue_total, 0, "word cues in all " + std::to_string(word_total));
    r.check(page_total == pack.page_step_total, 0,
            "page steps in all " + std::to_string(page_total));
    r.check(long_lines == 2, 0, "long lines in all " + std::to_string(long_lines));
    r.check(at_shortest == 1, 0, "line gaps at the shortest " + std::to_string(at_shortest));
    r.check(longest == pack.longest_line_gap, 0, "longest line gap " + t(longest));
    // Far cues must stay under 2 percent, worked out in integers: of 1000 word cues, 19 far ones
    // pass and 20 fail.
    r.check(far * 50 < word_total, 0, std::to_string(far) + " word cues more than 10 off the grid");
    // Pairs of slot and second, in the order the songs are walked, since vectors compare element
    // by element. {4, 40} means that 40 and 41 both step in slot 4.
    const std::vector<std::pair<int, int>> told{{4, 40}, {4, 212}, {5, 103}};
    r.check(successive == told, 0, "successive page seconds other than the told ones");
    // operator[] gives a slot without page steps an empty list, so two such slots would compare
    // equal.
    r.check(steps_of[15] == steps_of[16], 0, "slots 15 and 16 share their page steps");
    return out;
}

}  // namespace cueauthor
