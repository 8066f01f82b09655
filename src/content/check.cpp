/*
 * Compares a loaded pack with the fixed figures of the catalogue and gathers a LoadError for each
 * mismatch instead of stopping at the first one. A Checker runs its checks one per step in a fixed
 * order, because the page-step check reads the seconds that the whole-second check stored. Tables
 * that a slot lacks are reported once by the file check and skipped by the later ones. Callers
 * either get the whole list from check_pack or advance a PackChecking step by step and then take
 * the list. Both read the pack by reference, so it must outlive them.
 */
#include "content/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/figures.h"
#include "content/text_source.h"

namespace lirik::content {

namespace fs = std::filesystem;

namespace {

// The figures each slot's tables must show (catalogue/figures.h).
using namespace catalogue::figures;

// Rounds instead of truncating, because decimal times are rarely exact in binary: 0.29 * 100 comes
// out just below 29 and would be cut to 28. Times are compared in hundredths so that equality can
// be tested exactly.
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

// Pads to two digits, so slot 7 lives in folder 07. The buffer has room for three digits and the
// terminator.
std::string slot_folder(int slot) {
    char name[4];
    std::snprintf(name, sizeof name, "%02d", slot);
    return name;
}

// A block with n breaks gives n + 1 pieces, so the result is never empty and a final break leaves
// an empty last piece: "a\r\n" gives "a" and "". The pieces are views into `block` and must not
// outlive it.
std::vector<std::string_view> split_crlf(std::string_view block) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = block.find("\r\n", start);
        // For the last piece `end` is npos, and the huge count that results is cut by substr to
        // the rest of the block.
        lines.push_back(block.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return lines;
}

// Holds the state of one pass over a pack: the errors so far, the next check to run and the
// seconds that one check leaves for another. The checks add to the errors and do not change the
// pack.
class Checker final {
  public:
    explicit Checker(const Pack& pack) : m_pack(pack) {}

    // Runs the next check; false once all have run.
    bool step() {
        // The checks in the order they run; some read what earlier ones gathered.
        static constexpr std::array k_parts = {
            &Checker::check_files,      &Checker::check_rows,          &Checker::check_lyrics,
            &Checker::check_line_cues,  &Checker::check_whole_seconds, &Checker::check_word_cues,
            &Checker::check_page_steps, &Checker::check_captions,      &Checker::check_images,
            &Checker::check_fonts,      &Checker::check_tracks};
        // Makes a further call after the last check harmless: it runs nothing and returns false
        // again.
        if (m_next >= k_parts.size()) return false;
        (this->*k_parts[m_next++])();
        // Already false on the call that runs the last check, so a loop on step() needs no extra
        // round.
        return m_next < k_parts.size();
    }

    std::vector<LoadError> run() {
        while (step()) {
        }
        return take();
    }

    // Moves the list out rather than copying it, so it is meant to be called once, after the last
    // step.
    std::vector<LoadError> take() { return std::move(m_errors); }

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
            // Reports a file in either direction: one the catalogue calls for that is absent, and
            // one that is present though the catalogue has no use for it. When both flags agree,
            // nothing is reported.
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
            // The row is a plain string, so an empty one stands for an absent file. The other
            // tables are optionals, where a present but empty table still counts as present.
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
        for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot) {
            const std::string& row = m_pack.slot(slot).row;
            // An absent row was dealt with in check_files; going on would report it a second time
            // as a malformed one.
            if (row.empty()) continue;
            const fs::path file = file_of(slot, "row.txt");
            // The first separator counts, so in "A - B - C" the singer is "A" and the title "B -
            // C".
            const std::size_t dash = row.find(" - ");
            const bool alone = std::find(k_rows_title_alone.begin(), k_rows_title_alone.end(),
                                         slot) != k_rows_title_alone.end();
            if (alone && dash != std::string::npos) {
                fail(file, 1,
                     "expected the title alone (row " + std::to_string(slot) +
                         " has no singer), got '" + row + "'");
            } else if (!alone) {
                const auto blank = [](std::string_view part) {
                    return part.find_first_not_of(' ') == std::string_view::npos;
                };
                // The npos test has to come first, since dash + 3 would wrap round for a row
                // without a separator. A part made of spaces alone counts as missing.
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

    // Goes through the block once, reporting faults of single lines as they come up and counting
    // as it goes; the counts are then compared with the slot's figures. A wrong character can
    // therefore be reported together with a wrong total.
    void check_lyric_block(const LyricForm& form, std::string_view block) {
        const fs::path file = file_of(form.slot, "lyrics.txt");
        const std::vector<std::string_view> lines = split_crlf(block);
        const bool final_break = block.ends_with("\r\n");
        // The empty piece behind a final break is no line of its own, so the line loop leaves it
        // out. "a\r\nb\r\n" splits into three pieces with a body of 2; without the final break it
        // is two pieces and a body of 2.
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
                // One message per empty line, the first that fits. If a block ends in two empty
                // lines, the first of them passes and the second is reported as a repeat, not as a
                // line after the last stanza. lines[i - 1] can be read because i is not 0 by then.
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
            // Such a line still counts as a text line, so the stanza counts below do not shift
            // because of it.
            if (text.find_first_not_of(' ') == std::string_view::npos) {
                fail(file, line, "line of spaces only: expected text or an empty line");
            }
            std::size_t length = 0;
            // `length` counts code points while k moves through bytes: next_code_point advances k
            // itself. An ellipsis takes three bytes in UTF-8 but adds one to the length, so the
            // limit on long lines is in characters.
            for (std::size_t k = 0; k < text.size(); ++length) {
                const char32_t cp = text::next_code_point(text, k);
                // The ellipsis is tested ahead of the ASCII range, which would otherwise reject
                // it. It is counted in any slot, but in a slot other than k_ellipsis_slot each one
                // is also an error.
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
            // Lengths are kept in line order for the comparison at the end. Outside
            // k_long_lines_slot a long line is already an error here.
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
        // Positions count the split pieces, including the empty one behind a final break, so they
        // can exceed text lines and empty lines together by one.
        compare("line positions", form.positions, static_cast<int>(lines.size()));
        if (form.final_break != final_break) {
            fail(file, 0,
                 form.final_break ? "expected a final line break after the last line"
                                  : "expected no line break after the last line");
        }
        if (form.slot == k_ellipsis_slot) compare("ellipses (U+2026)", k_ellipses, ellipses);
        // The four-iterator form of std::equal also compares the number of elements, so a missing
        // or surplus long line fails as well as a wrong length. Order counts too: 77 before 84 is
        // a mismatch.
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
        // -1 means that no gap has been measured, which happens when no slot has two line cues.
        // Both tests after the loop then stay silent.
        Hundredths longest = -1;
        std::pair<int, int> longest_at{0, 0};  // slot, line
        for (const LineCueFigures& figures : k_line_cues) {
            const SlotContent& s = m_pack.slot(figures.slot);
            if (!s.line_cues) continue;
            const std::vector<double>& cues = *s.line_cues;
            const fs::path file = file_of(figures.slot, "line_cues.tsv");
            const std::vector<int>& lines = s.lines.line_cues;
            // A table that is absent adds nothing, so a missing file can show up a second time in
            // the total.
            total += static_cast<int>(cues.size());
            // The zeros passed for an empty table are placeholders; check_count_and_ends returns
            // before it looks at them.
            check_count_and_ends(file, "line cues", figures.count, cues.size(), figures.first,
                                 figures.last, cues.empty() ? 0 : hundredths(cues.front()),
                                 cues.empty() ? 0 : hundredths(cues.back()));
            for (std::size_t k = 1; k < cues.size(); ++k) {
                const int line = line_at(lines, k);
                // Both times are rounded before they are subtracted. Subtracting the doubles first
                // could put a gap of exactly 0.37 s slightly to either side of the limit, and the
                // equality test below would miss it.
                const Hundredths gap = hundredths(cues[k]) - hundredths(cues[k - 1]);
                // Worded only for a message: most cues pass.
                const auto pair = [&] {
                    return "cue " + std::to_string(k + 1) + " at " + time_text(cues[k]) +
                           " s and cue " + std::to_string(k) + " at " + time_text(cues[k - 1]) +
                           " s";
                };
                // Split by how bad the gap is: not increasing, too short, or exactly at the
                // minimum. The last is allowed in one place, where slot and one-based cue number
                // (k + 1) both match; elsewhere even the exact minimum is an error.
                if (gap <= 0) {
                    fail(file, line, pair() + ": expected times increasing strictly");
                } else if (gap < k_min_line_gap) {
                    fail(file, line,
                         pair() + " lie " + time_text(gap) + " s apart: expected at least 0.37 s");
                } else if (gap == k_min_line_gap &&
                           !(figures.slot == k_min_gap_slot && k + 1 == k_min_gap_cue)) {
                    fail(file, line,
                         pair() + " lie exactly 0.37 s apart: only slot 18's cues 38 and 39 do");
                }
                // Strictly greater, so of several equal gaps the first is remembered, along with
                // the line of the cue that ends it.
                if (gap > longest) {
                    longest = gap;
                    longest_at = {figures.slot, line};
                }
            }
        }
        // The longest gap over the whole pack has to equal k_max_line_gap. One that is too long
        // can be pinned to its cue; one that is too short means the expected gap is nowhere, so
        // that error goes to the slots folder.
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
        // Spot checks on single cues: these catch a table whose count and end points are right but
        // whose inside has shifted.
        for (const TellingCue& t : k_telling_line_cues) {
            const SlotContent& s = m_pack.slot(t.slot);
            if (!s.line_cues) continue;
            // Cue numbers in the figures count from 1, indexes from 0.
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

    // Shared by the line cues, whole seconds, word cues and page steps. All times come in
    // hundredths, so callers with whole seconds multiply by 100. `first_word` lets the word cues
    // say "earliest", since their first cue need not be the earliest.
    void check_count_and_ends(const fs::path& file, std::string_view what, int count,
                              std::size_t got_count, Hundredths first, Hundredths last,
                              Hundredths got_first, Hundredths got_last,
                              std::string_view first_word = "first") {
        if (static_cast<std::size_t>(count) != got_count) {
            fail(file, 0,
                 "expected " + std::to_string(count) + " " + std::string(what) + ", got " +
                     std::to_string(got_count));
        }
        // Without entries, or without any expected, there are no end points to compare, and the
        // count message above already says what is wrong.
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

    // Totals belong to no single file, so the error names the slots folder.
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
            // The two kinds of entry are told apart by their step and gathered separately; the
            // rules on order and count for the 250-unit entries ignore the 20-unit one between
            // them.
            std::vector<int> seconds;
            std::vector<int> extras;
            for (std::size_t j = 0; j < s.whole_seconds->size(); ++j) {
                const WholeSecondEntry& e = (*s.whole_seconds)[j];
                const int line = line_at(s.lines.whole_seconds, j);
                const auto step = std::lround(e.step);
                if (step == k_page_step_units) {
                    // Flags of the 250-unit entries run on from 2: the first must carry a2, the
                    // second a3. The number comes from the entries of this kind so far, so a
                    // 20-unit entry does not use one up.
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
                    // Stored even when the flag or the order was wrong. Later flags and the count
                    // then stay in step, and one bad entry does not set off an error for each one
                    // after it.
                    seconds.push_back(e.second);
                } else if (step == k_extra_step_units) {
                    if (e.flag != k_extra_flag) {
                        fail(file, line,
                             "expected flag a30 on the 20-unit entry, got a" +
                                 std::to_string(e.flag));
                    }
                    // `extra` is optional: without it any 20-unit entry is unexpected, and with it
                    // the second has to match as well.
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
            // A surplus entry in a slot that expects none was reported in the loop, so this covers
            // a missing or repeated one where one is expected.
            if (figures.extra && extras.size() != expected_extras) {
                fail(file, 0,
                     "expected one 20-unit entry with flag a30 at second " +
                         std::to_string(*figures.extra) + ", got " + std::to_string(extras.size()));
            }
            // Kept for check_page_steps, which runs later. A slot whose table is absent gets no
            // entry, and the comparison there is skipped for it.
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
        // Judged over all slots together, in whole numbers to avoid division: of 500 cues 10 may
        // be far off (1000 is not above 1000), while 11 are too many. With no cues at all, 0 > 0
        // is false.
        if (far_from_grid * 100 > total * k_grid_far_percent) {
            fail(slots_dir(), 0,
                 std::to_string(far_from_grid) +
                     " word cues lie more than 10 units off their grid row: expected nearly all "
                     "within 10 (at most 2%)");
        }
        // Spot checks as for the line cues, here on the time and both coordinates at once.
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
        // One pass checks grid, repeats, times and rows of the cues; the counts, ranges and lyric
        // rows follow from what it gathered. The caller has made sure that word_cues is present.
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
            // There are two limits. On row 2, whose line is at 246, a y of 250 is 4 off and fine,
            // 260 is 14 off and just adds to the far count, and 270 is 24 off and an error.
            const int off = std::abs(c.y - grid_y(row));
            if (row < 0 || row > k_grid_last_row || off > k_grid_tolerance) {
                fail(file, line(i),
                     "y " + std::to_string(c.y) +
                         " is off the grid: expected within 23 units of 86 + 80 r for a row r from "
                         "0 to 75");
            } else if (off > k_grid_near) {
                ++far;
            }
            // A set finds repeats anywhere in the table, not just between neighbours. It also
            // covers the one pair that the order test below leaves out.
            if (!times.insert(hundredths(c.time)).second) {
                fail(file, line(i), "time " + time_text(c.time) + " s repeats an earlier cue");
            }
            if (!positions.insert({c.x, c.y}).second) {
                fail(file, line(i),
                     "position (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                         ") repeats an earlier cue");
            }
            // In k_early_cue_slot the second cue is exempt from order and minimum gap, so it may
            // come before the first. The third cue is measured from the second again.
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
            // A larger row number opens a new row, and the first cue lands here too because
            // rows_used is still empty. Just these rows are stored, which keeps rows_used strictly
            // increasing, as the binary search in check_rows_against_lines requires.
            if (rows_used.empty() || row > rows_used.back()) {
                // A row's length is known once the next row begins: with row_start 4 and i 9 the
                // finished row has 5 cues.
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
        // The last row has no successor to close it, so its length is checked after the loop.
        if (!cues.empty()) check_row_length(file, line(row_start), cues.size() - row_start);

        Hundredths earliest = 0;
        int x_from = 0, x_to = 0, y_from = 0, y_to = 0;
        if (!cues.empty()) {
            const auto by_time = [](const WordCue& a, const WordCue& b) { return a.time < b.time; };
            // Searched for instead of taken from the front, because of the slot whose second cue
            // may come before its first.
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
        // An empty table has no range to report; its wrong count has been named already.
        if (!cues.empty()) {
            check_range(file, "x", figures.x_from, figures.x_to, x_from, x_to);
            check_range(file, "y", figures.y_from, figures.y_to, y_from, y_to);
        }
        check_rows_against_lines(figures.slot, file, rows_used);
        return far;
    }

    // The line passed in is the one where the row starts, not where it grows too long.
    void check_row_length(const fs::path& file, int line, std::size_t cues) {
        if (cues > static_cast<std::size_t>(k_max_row_cues)) {
            fail(file, line,
                 "row of " + std::to_string(cues) + " cues starts here: expected 1 to 11");
        }
    }

    // Both ends have to be reached exactly, so a range that is too narrow fails just like one that
    // is too wide.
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
        // Line i of the block, counted from 0, belongs to grid row i. In this layout group a row
        // should therefore have cues exactly where its line has text. Without lyrics or cues there
        // is nothing to compare.
        const auto& lyrics = m_pack.slot(slot).lyrics;
        const auto& info = catalogue::slot_info(slot);
        if (!lyrics || info.layout != catalogue::LayoutGroup::b || rows.empty()) return;
        std::vector<int> text_rows;
        const std::vector<std::string_view> lines = split_crlf(*lyrics);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Empty lines between stanzas still use up a row number: for "a", "", "b" the text
            // rows are 0 and 2. The numbers come out in rising order, ready for binary search.
            if (!lines[i].empty()) text_rows.push_back(static_cast<int>(i));
        }
        if (text_rows.empty()) return;
        // In this slot the cursor runs on below the text, so the two lists cannot match row for
        // row. Its last row is compared and the rest is left alone.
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
        // The two loops look in opposite directions: first for cues on a row without text, then
        // for text rows without a cue. Both are needed to show that the lists are equal, and each
        // names the row at fault.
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
            // A slot without steps has no meaningful first or last second, so surplus entries get
            // a message of their own and the remaining tests are skipped. An empty table goes on
            // and passes the count check with 0 against 0.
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
            // Starts at 1 because each second is compared with the one before it; tables of no or
            // one entry pass. Equal seconds are an error too.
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
        // For these slots two separate files must hold the same seconds. This relies on
        // check_whole_seconds having run, and it leaves out the 20-unit entry, which is not in the
        // stored list.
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

    // `whole` chooses between two readings of `expected`: the complete list in its order, or some
    // seconds that must turn up somewhere among the steps.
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
        // The missing seconds are named one by one, and their order or any further steps do not
        // matter here.
        for (const int second : expected) {
            if (std::find(got.begin(), got.end(), second) == got.end()) {
                fail(file, 0, "expected second " + std::to_string(second) + " among the steps");
            }
        }
    }

    // Captions.

    void check_captions() {
        // Whole tables are checked first, then single captions whose windows are known.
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
            // The expected windows are worded up front, as both messages below end with them.
            std::string want;
            for (const auto& [lower, upper] : t.windows) {
                want += (want.empty() ? "" : " ") + time_text(lower) + "-" + time_text(upper);
            }
            if (index >= captions->size()) {
                fail(file, 0, "missing caption " + std::to_string(t.caption) + " with " + want);
                continue;
            }
            const auto& windows = (*captions)[index].windows;
            // With `all` the caption must have just these windows; otherwise it may have more, and
            // the leading ones are compared. If two are listed and `all` is false, a caption with
            // three can still pass.
            bool same =
                t.all ? windows.size() == t.windows.size() : windows.size() >= t.windows.size();
            // `same` in the condition stops at the first difference. It also guards the index:
            // windows[w] is read when the caption is known to have at least as many windows as the
            // list.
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
        // Indexed directly by the number of windows, hence one place more than the maximum.
        // with[3], for example, is the number of captions with three windows.
        std::array<int, k_max_windows + 1> with{};
        for (std::size_t c = 0; c < captions.size(); ++c) {
            const Caption& caption = captions[c];
            const int line = line_at(lines, c);
            // '#' separates the lines of a caption, so "a#b" has one separator and two lines, and
            // a text without any has one line.
            const int caption_lines =
                static_cast<int>(std::count(caption.text.begin(), caption.text.end(), '#')) + 1;
            for (const auto& part : text::split_fields(caption.text, '#')) {
                if (part.find_first_not_of(' ') == std::string_view::npos) {
                    fail(file, line, "empty caption line: expected text between the '#'");
                    // One message per caption is enough, even when several of its lines are empty.
                    break;
                }
            }
            // The first caption sets the minimum; starting it from 0 would keep it at 0 for good.
            // The maximum can start from 0, as a caption has at least one line.
            lines_from = c == 0 ? caption_lines : std::min(lines_from, caption_lines);
            lines_to = std::max(lines_to, caption_lines);
            const std::size_t n = caption.windows.size();
            windows += static_cast<int>(n);
            // Also protects the array: a count above the maximum is reported instead of being used
            // as an index.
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
                // Both ends must move forward, yet windows may overlap: 1-5 followed by 3-7
                // passes, while 1-5 followed by 3-4 does not.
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
            // Captions may start at the same time; an earlier start than the one before is the
            // error. The emptiness tests come first because front() needs a window on both sides.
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
        // The counts above hold for an empty table too, but line numbers and times have no values
        // to compare then.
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

    // Images, fonts, tracks.

    void check_images() {
        const fs::path file = m_pack.root / "images.tsv";
        for (const ImageFigures& want : k_images) {
            const ImageDef* image = m_pack.image(want.name);
            if (!image) {
                fail(file, 0, "missing image " + std::string(want.name));
                continue;
            }
            // A frame count of 0 in the figures leaves the count open, and likewise a frame width
            // of 0 below leaves the size open. The height is compared just when a width is given.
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
        // The maximum starts at 0, so a slot without any table reaches 0. Times in seconds and
        // whole seconds are brought to hundredths before they are compared.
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
            // The second is converted to Hundredths before it is multiplied, so the product is
            // formed in that type.
            for (const auto& e : *s.whole_seconds)
                reach = std::max(reach, Hundredths{e.second} * 100);
        }
        if (s.page_steps) {
            for (const int n : *s.page_steps)
                reach = std::max(reach, Hundredths{n} * 100);
        }
        if (s.captions) {
            for (const Caption& c : *s.captions) {
                // The upper end is enough for a well-formed window, since its lower end comes
                // earlier.
                for (const auto& w : c.windows)
                    reach = std::max(reach, hundredths(w.upper));
            }
        }
        return reach;
    }

    void check_tracks() {
        const fs::path file = m_pack.root / "tracks.tsv";
        // Slots can share a track, so the furthest reach is gathered per track first. Each track
        // is then checked once, and the message can name the slot that needs the most.
        std::map<std::string_view, std::pair<Hundredths, int>> reach;  // track: time, slot
        for (const catalogue::SlotInfo& info : catalogue::k_catalogue) {
            // Indexing creates a missing entry with time 0 and slot 0, and the names refer to the
            // stored pair, so assigning to them updates the map.
            auto& [time, slot] = reach[info.track];
            const Hundredths r = reach_of(info.slot);
            // Slot 0 marks an entry just created, which lets a slot reaching 0 be recorded as
            // well. On a tie the earlier slot stays: with reaches 120 and 120 the first one is
            // named.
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
            // Lengths are compared just when tracks_read is set. A track exactly as long as the
            // reach fails, since it has to go on past the last time in the tables.
            if (m_pack.tracks_read && hundredths(track->seconds) <= needed.first) {
                fail(file, track->line,
                     std::string(name) + " lasts " + time_text(track->seconds) +
                         " s: expected longer than " + time_text(needed.first) + " s, which slot " +
                         std::to_string(needed.second) + "'s tables reach");
            }
        }
    }

    // A reference, not a copy: the pack must stay alive and in place until the last step has run.
    const Pack& m_pack;
    std::vector<LoadError> m_errors;
    std::map<int, std::vector<int>> m_whole_seconds;  // 250-unit seconds by slot
    // Index of the next check in step(). It stops at the number of checks, and there is no way
    // back, so a second pass needs a new Checker.
    std::size_t m_next = 0;
};

}  // namespace

// Runs the checks in one go on a temporary Checker; an empty list means that the pack matches the
// figures.
std::vector<LoadError> check_pack(const Pack& pack) {
    return Checker(pack).run();
}

// Lets PackChecking hold a Checker, a type local to this source file, behind a pointer.
struct PackChecking::State {
    Checker checker;
};

PackChecking::PackChecking(const Pack& pack)
    : m_state(std::make_unique<State>(State{Checker(pack)})) {}
// Defined here because destroying the unique_ptr needs the complete State, which is known from
// this point on.
PackChecking::~PackChecking() = default;

// Runs one check per call, so a caller can do other work in between; the return value says whether
// checks remain.
bool PackChecking::step() {
    return m_state->checker.step();
}

// Runs the checks that are still outstanding before it hands over the list, so taking early gives
// the full result and not a partial one.
std::vector<LoadError> PackChecking::take() {
    while (step()) {
    }
    return m_state->checker.take();
}

}  // namespace lirik::content
