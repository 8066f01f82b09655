/*
 * Builds a slot's lyric block, cue times, cursor positions and page seconds from its song source,
 * and throws with the source file's path when a target cannot be met. generate runs the stages in
 * order: lyric block, line cues for slots 1-20, word cues, then page steps and whole seconds,
 * which are handed the finished word cues. For word cues the lyrics become rows of word groups,
 * groups are merged until their number equals the target, and then positions and times are set.
 * Both kinds of cue turn syllable counts into steps and anchors, from which lay_out gives the
 * times.
 */
#include "cueauthor/generate.h"

#include "cueauthor/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace cueauthor {
namespace {

constexpr int k_last_line_cue_slot = 20;
constexpr int k_first_group_b_slot = 21;
// Rows are merged down to this many groups before the slot's target count is looked at.
constexpr int k_max_cues_per_row = 11;
// How far an extreme word may lie from the end of its slot's x range before it is pinned there.
constexpr int k_end_tolerance = 6;

// Puts the song's path before the message. The runtime_error ends this slot's tables; the tool's
// main loop collects it and goes on to the next slot.
[[noreturn]] void fail(const SongSource& song, const std::string& what) {
    throw std::runtime_error(song.file.string() + ": " + what);
}

// Three significant digits, not three decimals: 0.3567 gives 0.357 and 12.345 gives 12.3.
std::string fmt(double v) {
    std::ostringstream out;
    out.precision(3);
    out << v;
    return out.str();
}

struct Word {
    std::string text;
    int start = 0;  // units from the line's left edge
    int end = 0;
};

// A laid-out lyric line whose words are split into consecutive groups, each of which becomes one
// cue. Groups hold inclusive indexes into words and cover them without gap or overlap; lay_row
// sets this up and merge preserves it.
struct Row {
    int grid_row = 0;
    std::string text;
    std::vector<Word> words;
    double left = 0.0;
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // first and last word
    bool stanza_end = false;
    std::optional<int> fixed_size;

    // The middle of the group as drawn: with left 275, a first word starting at 40 and a last word
    // ending at 100, the centre is 275 + 140 / 2 = 345.
    double centre(std::size_t g) const {
        return left + (words[groups[g].first].start + words[groups[g].second].end) / 2.0;
    }
    std::string group_text(std::size_t g) const {
        std::string out;
        for (auto w = groups[g].first; w <= groups[g].second; ++w) {
            if (!out.empty()) out += ' ';
            out += words[w].text;
        }
        return out;
    }
    // Counts bytes, with the single spaces group_text puts between words.
    std::size_t chars(std::size_t g) const { return group_text(g).size(); }
    // Group g takes over its right neighbour's last word and the neighbour is erased, so g + 1
    // must be a valid index. Later groups move down by one.
    void merge(std::size_t g) {
        groups[g].second = groups[g + 1].second;
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g) + 1);
    }
    // An end word that reaches the slot's x range end keeps its own cue while others remain.
    bool keep_first = false;
    bool keep_last = false;

    // Sparing the kept ends takes two neighbouring groups that are both free. With both ends kept
    // the row needs four groups: of three, the single free one has nothing to join but an end.
    bool can_merge() const {
        const std::size_t kept = (keep_first ? 1U : 0U) + (keep_last ? 1U : 0U);
        return groups.size() > kept + 1;
    }
    void merge_smallest_pair() {
        std::size_t best = 0;
        std::size_t best_chars = std::numeric_limits<std::size_t>::max();
        for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
            const bool touches_kept =
                (keep_first && g == 0) || (keep_last && g + 2 == groups.size());
            // A two-group row has just one pair, so there the kept ends give way.
            if (touches_kept && groups.size() > 2) continue;
            const auto c = chars(g) + chars(g + 1);
            if (c < best_chars) {
                best = g;
                best_chars = c;
            }
        }
        merge(best);
    }
};

Row lay_row(const std::string& text, int grid_row, const TextMetrics& font) {
    Row row;
    row.grid_row = grid_row;
    row.text = text;
    row.left = k_centre_x - font.width(text) / 2.0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of spaces and spaces at either end produce no empty words.
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos >= text.size()) break;
        auto end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        // Both edges are measured on the text from the line's start, not on the word alone, so the
        // widths of everything before it, spaces included, are counted in.
        row.words.push_back(Word{text.substr(pos, end - pos), font.width(text.substr(0, pos)),
                                 font.width(text.substr(0, end))});
        pos = end;
    }
    for (std::size_t w = 0; w < row.words.size(); ++w)
        row.groups.emplace_back(w, w);
    return row;
}

// Returns the block's bytes and fills block_lines with the same text split at CR LF; the two must
// stay in step. song.form must be set, which generate checks before calling.
std::string build_block(const SongSource& song, std::vector<std::string>& block_lines) {
    const bool group_b = song.slot >= k_first_group_b_slot;
    for (const auto& line : song.lines) {
        // Ghost lines are left out of the block, yet they still count as drawn lines when cues are
        // made. The skip comes before the stanza test, so a ghost line that starts a stanza adds
        // no blank line.
        if (line.ghost) continue;
        if (line.starts_stanza && group_b) block_lines.emplace_back();
        block_lines.push_back(line.text);
    }
    std::string bytes;
    for (std::size_t i = 0; i < block_lines.size(); ++i) {
        if (i > 0) bytes += "\r\n";
        bytes += block_lines[i];
    }
    // Splitting text that ends in CR LF leaves an empty last piece, so block_lines gets one too.
    if (song.form->final_crlf) {
        bytes += "\r\n";
        block_lines.emplace_back();
    }
    return bytes;
}

// Gives one time per drawn line. A lyric line too wide for the screen is wrapped and its pieces
// get cues of their own; a ghost line is kept whole. The number of drawn lines must equal the
// target exactly, as nothing here merges or splits lines to fit.
std::vector<Centis> make_line_cues(const SongSource& song, const TextMetrics& font,
                                   std::vector<std::string>& notes) {
    struct Unit {
        std::string text;
        bool stanza_end = false;
    };
    std::vector<Unit> units;
    for (std::size_t i = 0; i < song.lines.size(); ++i) {
        const auto& line = song.lines[i];
        const auto pieces =
            line.ghost ? std::vector<std::string>{line.text} : font.wrap(line.text, k_wrap_width);
        for (const auto& p : pieces)
            units.push_back(Unit{p, false});
        // The mark goes on the last piece of a wrapped line, since the pause belongs after the
        // whole line.
        units.back().stanza_end = i + 1 < song.lines.size() && song.lines[i + 1].starts_stanza;
    }
    const auto& target = *song.line_targets;
    if (static_cast<int>(units.size()) != target.count)
        fail(song, "the lyrics give " + std::to_string(units.size()) + " drawn lines, the line " +
                       "cues want " + std::to_string(target.count));
    const std::size_t n = units.size();
    constexpr double breath = 1.0;
    // The last line is left out of the sum: n cues have n - 1 gaps, and no gap follows the last
    // cue.
    double syl = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        syl += syllables(units[i].text);
    const double span = (target.last - target.first) / 100.0;
    // Unless the source sets a tempo, singing takes about 65% of the span, less one breath per
    // gap. With 200 s, 41 cues and 250 syllables that is (130 - 40) / 250 = 0.36 s per syllable.
    // The clamp keeps very sparse or dense lyrics between 0.2 and 0.6.
    const double tempo = song.line_tempo > 0
                             ? song.line_tempo
                             : std::clamp((0.65 * span - breath * (n - 1)) / syl, 0.2, 0.6);
    std::vector<Step> steps(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        steps[i].base = tempo * syllables(units[i].text) + breath;
        // A stanza end carries far more weight than a gap inside a stanza, 1.0 against 0.08.
        steps[i].weight = units[i].stanza_end ? 1.0 : 0.08;
    }
    for (const auto& [cue, gap] : song.line_fixed_gaps) {
        // Cues are numbered from 1 and gap c runs from cue c to c + 1, so the last cue names no
        // gap and is refused here, though a pin may name it.
        if (cue < 1 || cue >= static_cast<int>(n)) fail(song, "line_gap names no cue pair");
        steps[static_cast<std::size_t>(cue - 1)].fixed = gap;
    }
    std::vector<std::optional<Centis>> anchors(n);
    anchors.front() = target.first;
    anchors.back() = target.last;
    // Pins come after the two targets, so a pin on the first or last cue replaces the target time
    // there.
    for (const auto& [cue, time] : song.line_pins) {
        if (cue < 1 || cue > static_cast<int>(n)) fail(song, "line_pin names no cue");
        anchors[static_cast<std::size_t>(cue - 1)] = time;
    }
    notes.push_back("line tempo " + fmt(tempo) + " s per syllable");
    return lay_out(steps, anchors);
}

std::vector<Row> plan_grid_rows(const SongSource& song, const TextMetrics& font);

// Slots 21-25 have one cursor row per sung line, on that line's grid row (blank lines have
// none); slots 1-20 lay their rows over the grid.
std::vector<Row> plan_rows(const SongSource& song, const TextMetrics& font) {
    std::vector<Row> rows;
    if (song.slot >= k_first_group_b_slot) {
        int position = 0;
        for (const auto& line : song.lines) {
            // A stanza start skips one grid row for the blank line before it: if the third line
            // starts a stanza, the rows are 0, 1, 3, and the last stands at y 86 + 3 * 80 = 326.
            if (line.starts_stanza) ++position;
            rows.push_back(lay_row(line.text, position, font));
            ++position;
        }
        for (std::size_t r = 0; r + 1 < rows.size(); ++r)
            rows[r].stanza_end = song.lines[r + 1].starts_stanza;
    } else {
        rows = plan_grid_rows(song, font);
    }
    // Row numbers count from 0 here, unlike cue numbers in pins and gaps, which count from 1.
    for (const auto& [u, size] : song.row_sizes) {
        if (u < 0 || u >= static_cast<int>(rows.size())) fail(song, "row_size names no row");
        rows[static_cast<std::size_t>(u)].fixed_size = size;
    }
    return rows;
}

// Slots 1-20: the cursor rows stand on the 80-unit grid over the slot's y range, each following
// one drawn lyric line in song order.
std::vector<Row> plan_grid_rows(const SongSource& song, const TextMetrics& font) {
    const auto& target = *song.word_targets;
    std::vector<Row> rows;
    // The inverse of the grid formula, rounded to the nearest row so that a y a few units off
    // still finds its row: 250 gives 164 / 80 = 2.05, row 2.
    const auto grid_of = [](int y) {
        return static_cast<int>(std::lround((y - k_grid_top) / double(k_grid_pitch)));
    };
    const int r_min = grid_of(target.y_min);
    const int r_max = grid_of(target.y_max);
    const int span_rows = r_max - r_min + 1;
    std::vector<LyricLine> drawn;
    for (const auto& line : song.lines) {
        const auto pieces =
            line.ghost ? std::vector<std::string>{line.text} : font.wrap(line.text, k_wrap_width);
        // Just the first piece of a wrapped line may start a stanza; otherwise one stanza would
        // begin several times.
        for (std::size_t p = 0; p < pieces.size(); ++p)
            drawn.push_back(LyricLine{pieces[p], line.ghost, p == 0 && line.starts_stanza});
    }
    const std::size_t lines = drawn.size();
    // Starts from about 4.4 cues per row: a target of 60 gives 14 rows, if the slot's y range has
    // that many. The loop then adds rows until there are enough words.
    int used = std::clamp(static_cast<int>(std::lround(target.count / 4.4)), 2, span_rows);
    for (;; ++used) {
        rows.clear();
        std::size_t words = 0;
        std::vector<std::size_t> line_of;
        for (int u = 0; u < used; ++u) {
            // Spreads the rows so that the first lands on r_min and the last on r_max. The
            // division needs at least two rows, which the clamp's lower bound gives.
            const int grid =
                r_min + static_cast<int>(std::lround(u * (span_rows - 1) / double(used - 1)));
            const std::size_t li = static_cast<std::size_t>(u) * lines / used;
            line_of.push_back(li);
            rows.push_back(lay_row(drawn[li].text, grid, font));
            words += rows.back().words.size();
        }
        // Lines between two chosen ones are not shown as rows, but a stanza starting at any of
        // them, or at the next chosen line, still ends the stanza at row u.
        for (std::size_t u = 0; u + 1 < rows.size(); ++u)
            for (auto li = line_of[u] + 1; li <= line_of[u + 1]; ++li)
                if (drawn[li].starts_stanza) rows[u].stanza_end = true;
        // Asks for some words beyond the target, since groups can be merged but never split: 14
        // rows and a target of 60 need 64 words. When the y range is full the loop stops
        // regardless, and fit_cue_count reports a shortage.
        if (static_cast<int>(words) >= target.count + used / 3 || used == span_rows) break;
    }
    return rows;
}

// Brings the number of groups over all rows down to the target. Merging can only lower the count,
// so too few words end in the failure at the bottom.
void fit_cue_count(const SongSource& song, std::vector<Row>& rows) {
    const auto& target = *song.word_targets;
    const bool group_b = song.slot >= k_first_group_b_slot;
    for (auto& row : rows) {
        if (row.fixed_size) {
            if (static_cast<int>(row.groups.size()) < *row.fixed_size)
                fail(song, "row '" + row.text + "' has too few words for its fixed size");
            while (static_cast<int>(row.groups.size()) > *row.fixed_size)
                row.merge_smallest_pair();
        }
        while (row.groups.size() > k_max_cues_per_row)
            row.merge_smallest_pair();
    }
    const auto total = [&] {
        std::size_t t = 0;
        for (const auto& r : rows)
            t += r.groups.size();
        return static_cast<int>(t);
    };
    if (group_b) {
        // An end word outside the slot's x range is joined to its neighbour, which pulls it in.
        for (auto& row : rows) {
            // Joining stops once the centre is within tolerance, the row has one group or the
            // target is reached. With x_min 100, a first group centred at 80 is below 94 and takes
            // in its right neighbour, which moves its centre right.
            while (total() > target.count && row.groups.size() > 1 &&
                   row.centre(0) < target.x_min - k_end_tolerance)
                row.merge(0);
            while (total() > target.count && row.groups.size() > 1 &&
                   row.centre(row.groups.size() - 1) > target.x_max + k_end_tolerance)
                row.merge(row.groups.size() - 2);
        }
    }
    for (auto& row : rows) {
        if (row.groups.size() < 2) continue;
        // Decided after the joins above, since those move the end centres.
        row.keep_first = std::abs(row.centre(0) - target.x_min) <= k_end_tolerance;
        row.keep_last =
            std::abs(row.centre(row.groups.size() - 1) - target.x_max) <= k_end_tolerance;
    }
    // Takes one merge at a time from the row with the most groups, the topmost on a tie, which
    // evens out the rows. Fixed rows are left alone.
    while (total() > target.count) {
        Row* fullest = nullptr;
        for (auto& row : rows)
            if (!row.fixed_size && row.can_merge() &&
                (fullest == nullptr || row.groups.size() > fullest->groups.size()))
                fullest = &row;
        if (fullest == nullptr) break;
        fullest->merge_smallest_pair();
    }
    if (total() != target.count)
        fail(song, "the lyrics give " + std::to_string(total()) + " word groups, the word cues " +
                       "want " + std::to_string(target.count));
}

// A repeatable offset from -reach to reach, hashed from slot and cue so that reruns give identical
// files, as --check needs. The arithmetic is unsigned, so overflow wraps. Slot 1, cue 0, reach 6:
// 7919 % 13 = 2, giving -4.
int jitter(int slot, std::size_t cue, int reach) {
    const auto h = (static_cast<unsigned>(slot) * 7919U + static_cast<unsigned>(cue) * 104729U) ^
                   (static_cast<unsigned>(cue) * 2654435761U >> 7);
    return static_cast<int>(h % static_cast<unsigned>(2 * reach + 1)) - reach;
}

// Unpinned cues of a row that no longer stand in x order around its pinned cues are spaced
// evenly in the room the pins leave.
void respace_around_pins(std::vector<WordCue>& cues, std::size_t begin, std::size_t end, int x_min,
                         int x_max) {
    std::size_t i = begin;
    while (i < end) {
        if (cues[i].pinned) {
            ++i;
            continue;
        }
        // i to j is a run of unpinned cues, bounded by pins or by the row's ends.
        std::size_t j = i;
        while (j < end && !cues[j].pinned)
            ++j;
        // Without a pin on a side, the bound lies one unit outside the range, so that x_min and
        // x_max themselves count as valid places.
        const int low = i > begin ? cues[i - 1].x : x_min - 1;
        const int high = j < end ? cues[j].x : x_max + 1;
        bool ordered = true;
        for (auto k = i; k < j; ++k) {
            const int before = k == i ? low : cues[k - 1].x;
            if (cues[k].x <= before || cues[k].x >= high) ordered = false;
        }
        if (!ordered) {
            // k cues make k + 1 equal strides: two cues between pins at 100 and 400 go to 200 and
            // 300.
            const double stride = (high - low) / double(j - i + 1);
            for (auto k = i; k < j; ++k)
                cues[k].x = low + static_cast<int>(std::lround(stride * double(k - i + 1)));
        }
        i = j;
    }
}

// Later steps here overwrite earlier ones, so their order matters: drawn positions, then pins,
// then respacing within rows, then the y ends, and times last.
std::vector<WordCue> make_word_cues(const SongSource& song, const TextMetrics& font,
                                    std::vector<std::string>& notes) {
    const auto& target = *song.word_targets;
    const bool group_b = song.slot >= k_first_group_b_slot;
    auto rows = plan_rows(song, font);
    fit_cue_count(song, rows);

    std::vector<WordCue> cues;
    std::vector<std::size_t> row_begin;
    std::vector<double> syl;
    std::vector<bool> row_end;
    std::vector<bool> stanza_end;
    for (const auto& row : rows) {
        // Row r owns cues row_begin[r] up to row_begin[r + 1]; the extra entry pushed after the
        // loop closes the last row.
        row_begin.push_back(cues.size());
        for (std::size_t g = 0; g < row.groups.size(); ++g) {
            WordCue cue;
            cue.grid_row = row.grid_row;
            cue.natural_x = static_cast<int>(std::lround(row.centre(g)));
            cue.x = cue.natural_x;
            cue.words = row.group_text(g);
            cues.push_back(cue);
            syl.push_back(syllables(cue.words));
            row_end.push_back(g + 1 == row.groups.size());
            stanza_end.push_back(g + 1 == row.groups.size() && row.stanza_end);
        }
    }
    row_begin.push_back(cues.size());
    const std::size_t n = cues.size();

    // Checked before any lookup, because later code uses pin.cue - 1 as an index.
    for (const auto& pin : song.word_pins)
        if (pin.cue < 1 || pin.cue > static_cast<int>(n)) fail(song, "word_pin names no cue");
    const auto pin_of = [&](std::size_t i) -> const WordPin* {
        for (const auto& pin : song.word_pins)
            if (static_cast<std::size_t>(pin.cue - 1) == i) return &pin;
        return nullptr;
    };

    // x: group B keeps the drawn centres and pins the range ends; group A spreads the centres
    // over the slot's range.
    int nat_min = std::numeric_limits<int>::max();
    int nat_max = std::numeric_limits<int>::min();
    for (std::size_t i = 0; i < n; ++i) {
        // Pinned cues do not count towards the drawn range, as their x is replaced further down.
        if (pin_of(i) != nullptr) continue;
        nat_min = std::min(nat_min, cues[i].natural_x);
        nat_max = std::max(nat_max, cues[i].natural_x);
    }
    notes.push_back("drawn centres run " + std::to_string(nat_min) + ".." +
                    std::to_string(nat_max) + " for x " + std::to_string(target.x_min) + ".." +
                    std::to_string(target.x_max));
    for (std::size_t i = 0; i < n; ++i) {
        auto& c = cues[i];
        if (group_b) {
            if (c.natural_x < target.x_min - k_end_tolerance ||
                c.natural_x > target.x_max + k_end_tolerance)
                fail(song, "'" + c.words + "' is centred at " + std::to_string(c.natural_x) +
                               ", outside x " + std::to_string(target.x_min) + ".." +
                               std::to_string(target.x_max));
            c.x = std::clamp(c.natural_x, target.x_min, target.x_max);
        } else {
            // A linear map of the drawn range onto the slot's: with centres from 200 to 600 and x
            // from 100 to 700, a centre at 300 has f = 0.25 and lands on 250.
            const double f = (c.natural_x - nat_min) / double(nat_max - nat_min);
            c.x = target.x_min + static_cast<int>(std::lround(f * (target.x_max - target.x_min)));
        }
    }
    if (group_b) {
        if (nat_min > target.x_min + k_end_tolerance || nat_max < target.x_max - k_end_tolerance)
            fail(song, "no word lies near an end of the x range (drawn centres " +
                           std::to_string(nat_min) + ".." + std::to_string(nat_max) + ")");
        for (std::size_t i = 0; i < n; ++i) {
            if (pin_of(i) != nullptr) continue;
            // A centre within tolerance of the end may still lie inside the range, where the clamp
            // leaves it, so the extreme cues are moved onto the exact ends.
            if (cues[i].natural_x == nat_min) cues[i].x = target.x_min;
            if (cues[i].natural_x == nat_max) cues[i].x = target.x_max;
        }
    }

    // y: the grid row with a small hand-placed wobble, inside the range, its ends reached.
    const int reach = group_b ? 4 : 6;
    for (std::size_t i = 0; i < n; ++i) {
        auto& c = cues[i];
        c.y = std::clamp(k_grid_top + k_grid_pitch * c.grid_row + jitter(song.slot, i, reach),
                         target.y_min, target.y_max);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto* pin = pin_of(i)) {
            // In group B the cursor must stay on the drawn words, so a pin may move it at most
            // k_end_tolerance units sideways. Group A pins have no such limit.
            if (group_b && std::abs(pin->x - cues[i].natural_x) > k_end_tolerance)
                fail(song, "pinned cue " + std::to_string(pin->cue) + " at x " +
                               std::to_string(pin->x) + " lies off its words '" + cues[i].words +
                               "' at " + std::to_string(cues[i].natural_x));
            cues[i].x = pin->x;
            cues[i].y = pin->y;
            cues[i].pinned = true;
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        respace_around_pins(cues, row_begin[r], row_begin[r + 1], target.x_min, target.x_max);
    // Makes some cue stand exactly on the given y end. If one already does, nothing changes;
    // otherwise the unpinned cue of the given row nearest that end is moved there.
    const auto reach_end = [&](std::size_t begin, std::size_t end, int value, bool low) {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < n; ++i)
            if (cues[i].y == value) return;
        for (auto i = begin; i < end; ++i) {
            if (cues[i].pinned) continue;
            if (!best || (low ? cues[i].y < cues[*best].y : cues[i].y > cues[*best].y)) best = i;
        }
        if (!best) fail(song, "no free cue can reach y " + std::to_string(value));
        cues[*best].y = value;
    };
    reach_end(row_begin[0], row_begin[1], target.y_min, true);
    reach_end(row_begin[rows.size() - 1], n, target.y_max, false);

    // Times: each cue takes its syllables, rows end with a breath and stanzas with an interlude.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) {
        const auto* pin = pin_of(i);
        // Late pins stay out of the time layout, so the cues around them are spaced as if they
        // were absent; their own times are filled in at the end.
        if (pin == nullptr || !pin->late) order.push_back(i);
    }
    constexpr double breath = 0.5;
    const double span = (target.last - target.earliest) / 100.0;
    double syl_total = 0;
    int row_ends = 0;
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        syl_total += syl[order[k]];
        row_ends += row_end[order[k]] ? 1 : 0;
    }
    // As for lines, but with 55% of the span and a breath per row end: 200 s, 30 row ends and 250
    // syllables give (110 - 15) / 250 = 0.38 s per syllable.
    const double tempo =
        song.word_tempo > 0 ? song.word_tempo
                            : std::clamp((0.55 * span - breath * row_ends) / syl_total, 0.15, 0.55);
    std::vector<Step> steps(order.size() - 1);
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const auto i = order[k];
        // The floor of 0.32 s keeps short words apart: one syllable at a tempo of 0.2 still gets
        // 0.32. The breath is added on top of it.
        steps[k].base = std::max(0.32, tempo * syl[i]) + (row_end[i] ? breath : 0.0);
        steps[k].weight = stanza_end[i] ? 4.0 : (row_end[i] ? 1.0 : 0.0);
    }
    std::vector<std::optional<Centis>> anchors(order.size());
    anchors.front() = target.earliest;
    anchors.back() = target.last;
    // Pins written after the two targets take precedence at the ends.
    for (std::size_t k = 0; k < order.size(); ++k)
        if (const auto* pin = pin_of(order[k])) anchors[k] = pin->time;
    const auto times = lay_out(steps, anchors);
    for (std::size_t k = 0; k < order.size(); ++k)
        cues[order[k]].time = times[k];
    for (const auto& pin : song.word_pins)
        if (pin.late) cues[static_cast<std::size_t>(pin.cue - 1)].time = pin.time;
    notes.push_back("word tempo " + fmt(tempo) + " s per syllable, " + std::to_string(rows.size()) +
                    " rows");
    return cues;
}

// The y the cursor stands at once the counter reaches `second`: the last cue passed by then.
int cursor_y_at(const std::vector<WordCue>& cues, int second) {
    int y = std::numeric_limits<int>::min();
    // The comparison is strict: a cue at exactly 12.00 s does not count yet at second 12. The scan
    // goes on through all cues in list order, so a late cue gives way to a passed cue listed after
    // it.
    for (const auto& c : cues)
        if (c.time < second * 100) y = c.y;
    return y;
}

// Page turns follow the cursor: a step each time it has gone down one more share of the way
// between the first and the last turn.
std::vector<int> make_steps(const SongSource& song, const std::vector<WordCue>& cues, int count,
                            int first, int last, bool leave_room_after_first) {
    if (count == 0) return {};
    // A list in the source is used as it stands, without the count, spacing or end checks below.
    if (!song.page_list.empty()) return song.page_list;
    const auto n = static_cast<std::size_t>(count);
    std::vector<int> s(n);
    std::vector<bool> pinned(n, false);
    s.front() = first;
    s.back() = last;
    pinned.front() = pinned.back() = true;
    const int y_first = cursor_y_at(cues, first);
    const int y_last = cursor_y_at(cues, last);
    for (std::size_t j = 1; j + 1 < n; ++j) {
        // With y 100 at the first turn, 700 at the last and four turns, the two inner levels are
        // 300 and 500.
        const double level = y_first + (y_last - y_first) * double(j) / double(n - 1);
        int sec = s[j - 1] + 1;
        while (sec < last && cursor_y_at(cues, sec) < level)
            ++sec;
        s[j] = sec;
    }
    // min_gap[j] is the least number of seconds between turns j - 1 and j.
    std::vector<int> min_gap(n, 2);
    if (leave_room_after_first && n > 1) min_gap[1] = 4;
    // A pair is two turns one second apart, at p and p + 1. It takes the first two or last two
    // places when it touches an end, otherwise the inner place whose second is nearest p. The
    // search stops at n - 3 so that j + 1 never reaches the fixed last turn.
    for (const int p : song.page_pairs) {
        std::size_t j = 0;
        if (p == first) {
            j = 0;
        } else if (p + 1 == last) {
            j = n - 2;
        } else {
            j = 1;
            for (std::size_t k = 1; k + 2 < n; ++k)
                if (std::abs(s[k] - p) < std::abs(s[j] - p)) j = k;
        }
        s[j] = p;
        s[j + 1] = p + 1;
        pinned[j] = pinned[j + 1] = true;
        min_gap[j + 1] = 1;
    }
    // Pushes free turns later where they crowd the one before, then pulls them earlier where they
    // crowd the one after. 10, 11, 11, 20 becomes 10, 12, 14, 20. Pinned turns do not move, so the
    // final loop tests whether everything fits.
    for (std::size_t j = 1; j < n; ++j)
        if (!pinned[j]) s[j] = std::max(s[j], s[j - 1] + min_gap[j]);
    for (std::size_t j = n - 1; j-- > 1;)
        if (!pinned[j]) s[j] = std::min(s[j], s[j + 1] - min_gap[j + 1]);
    for (std::size_t j = 1; j < n; ++j)
        if (s[j] - s[j - 1] < min_gap[j])
            fail(song, "the page steps do not fit between " + std::to_string(first) + " and " +
                           std::to_string(last));
    return s;
}

}  // namespace

// Slots above 25 get their row text and captions alone. For the others a missing form, line_cues
// (slots 1-20) or word_cues is an error, while page steps and whole seconds are made just when the
// source has targets for them.
SlotTables generate(const SongSource& song, const TextMetrics& font0) {
    SlotTables out;
    out.slot = song.slot;
    out.row = song.row;
    out.captions = song.captions;
    if (song.slot > 25) return out;
    if (!song.form) fail(song, "a listed slot needs 'form'");
    out.lyrics = build_block(song, out.block_lines);
    if (song.slot <= k_last_line_cue_slot) {
        if (!song.line_targets) fail(song, "slots 1-20 need 'line_cues'");
        out.line_cues = make_line_cues(song, font0, out.notes);
    }
    if (!song.word_targets) fail(song, "a listed slot needs 'word_cues'");
    out.word_cues = make_word_cues(song, font0, out.notes);
    if (song.page_targets) {
        const auto& p = *song.page_targets;
        out.page_steps = make_steps(song, *out.word_cues, p.count, p.first, p.last,
                                    song.whole_targets && song.whole_targets->extra);
    }
    if (song.whole_targets) {
        const auto& w = *song.whole_targets;
        // Uses the page steps again if there are any, so both tables name the same seconds;
        // otherwise a separate set is made from the whole-second targets.
        const auto seconds =
            out.page_steps && !out.page_steps->empty()
                ? *out.page_steps
                : make_steps(song, *out.word_cues, w.count, w.first, w.last, false);
        std::vector<WholeSecond> entries;
        // Flags run on from 2 in step order, so the first entry has flag 2 and the third has 4.
        for (std::size_t j = 0; j < seconds.size(); ++j)
            entries.push_back(WholeSecond{seconds[j], static_cast<int>(j) + 2, 250});
        if (w.extra) entries.push_back(WholeSecond{*w.extra, 30, 20});
        out.whole_seconds = entries;
    }
    return out;
}

}  // namespace cueauthor
