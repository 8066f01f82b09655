#include "timings/timed_lyrics.h"

#include <cmath>
#include <limits>

#include "catalogue/catalogue.h"
#include "core/screens.h"
#include "player/lyric_sheet.h"
#include "pointers/cue_tables.h"
#include "runtime/text_layout.h"
#include "timings/song_clock.h"

namespace lirik::timings {

namespace {

constexpr std::string_view k_sheet_font = "font0";
// A cue stands over the middle of its word group, the ends of a slot's x range within 6 units
// of it; a group farther than this from its cue is not the one the cursor marks.
constexpr double k_fit_tolerance = 12;

struct Row {
    std::string singer, title;
};

Row split_row(const std::string& row) {
    const auto dash = row.find(" - ");
    if (dash == std::string::npos) return {"", row};
    return {row.substr(0, dash), row.substr(dash + 3)};
}

// The drawn line at index `i` of the block, empty past its end.
std::string drawn(const std::vector<std::string>& lines, long i) {
    if (i < 0 || i >= static_cast<long>(lines.size())) return {};
    return lines[static_cast<std::size_t>(i)];
}

long line_index(double y, const player::SheetLayout& layout) {
    return std::lround((y - layout.top) / layout.pitch);
}

void close_lines(std::vector<TimedLine>& lines, double track_seconds) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].end =
            i + 1 < lines.size() ? lines[i + 1].start : std::max(track_seconds, lines[i].start);
}

// The marker: cue k brings the band onto the k-th line below its start.
std::vector<TimedLine> marked_lines(const std::vector<double>& cues,
                                    const std::vector<std::string>& block,
                                    const player::SheetLayout& layout) {
    std::vector<TimedLine> lines;
    for (std::size_t k = 0; k < cues.size(); ++k) {
        const double band = pointers::k_marker_start.y + pointers::k_line_step * double(k + 1);
        TimedLine line;
        line.text = drawn(block, line_index(band, layout));
        line.cue = cues[k];
        line.frame = first_frame_past(cues[k]);
        line.start = frame_time(line.frame);
        // Two cues passed in one frame: the band never rests on the first one's line.
        if (!lines.empty() && lines.back().frame == line.frame) lines.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

struct Span {
    double start = 0, end = 0;  // units from the display's left, as drawn
};

// The words of a centred line, where the font puts them.
std::vector<Span> word_spans(const std::string& line, const std::vector<std::string>& words,
                             const FontMetrics& metrics) {
    const double left = core::k_interface.w / 2 - metrics.text_width(k_sheet_font, line) / 2;
    std::vector<Span> spans;
    std::size_t pos = 0;
    for (const std::string& w : words) {
        pos = line.find(w, pos);
        spans.push_back({left + metrics.text_width(k_sheet_font, line.substr(0, pos)),
                         left + metrics.text_width(k_sheet_font, line.substr(0, pos + w.size()))});
        pos += w.size();
    }
    return spans;
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (end > pos) words.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

// Splits the line's words into one run per cue, in order, so that each run's centre lies as
// close to its cue's x as can be (the cursor stands over the middle of its word group). None
// when the cues cannot be the line's: more cues than words, or a run far from its cue.
std::optional<std::vector<std::string>> fit_groups(const std::string& line,
                                                   const std::vector<int>& xs,
                                                   const FontMetrics& metrics) {
    const std::vector<std::string> words = split_words(line);
    const std::size_t m = words.size(), k = xs.size();
    if (k == 0 || k > m) return std::nullopt;
    const std::vector<Span> spans = word_spans(line, words, metrics);
    auto miss = [&](std::size_t g, std::size_t first, std::size_t last) {
        return std::fabs((spans[first].start + spans[last].end) / 2 - xs[g]);
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    // cost[g][w]: the least total miss of the first g groups over the first w words.
    std::vector<std::vector<double>> cost(k + 1, std::vector<double>(m + 1, inf));
    std::vector<std::vector<std::size_t>> from(k + 1, std::vector<std::size_t>(m + 1, 0));
    cost[0][0] = 0;
    for (std::size_t g = 1; g <= k; ++g)
        for (std::size_t w = g; w <= m; ++w)
            for (std::size_t s = g - 1; s < w; ++s) {
                if (cost[g - 1][s] == inf) continue;
                const double c = cost[g - 1][s] + miss(g - 1, s, w - 1);
                if (c < cost[g][w]) {
                    cost[g][w] = c;
                    from[g][w] = s;
                }
            }
    std::vector<std::string> groups(k);
    for (std::size_t g = k, w = m; g > 0; --g) {
        const std::size_t s = from[g][w];
        if (miss(g - 1, s, w - 1) > k_fit_tolerance) return std::nullopt;
        std::string text;
        for (std::size_t i = s; i < w; ++i)
            text += (i > s ? " " : "") + words[i];
        groups[g - 1] = std::move(text);
        w = s;
    }
    return groups;
}

struct ShownCue {
    const content::WordCue* cue;
    long frame;
};

// The cues the cursor comes to rest on, in the order it does: a cue shows from the first frame
// whose clock exceeds its time, unless a later cue of the table has passed by then.
std::vector<ShownCue> shown_cues(const std::vector<content::WordCue>& cues) {
    std::vector<ShownCue> shown;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const long frame = first_frame_past(cues[i].time);
        if (pointers::last_passed(cues, clock_in_frame(frame)) == i)
            shown.push_back({&cues[i], frame});
    }
    return shown;
}

struct CursorLines {
    std::vector<TimedLine> lines;
    std::string no_words;
};

// The cursor: a line starts when the cursor comes onto it, and its words are the groups the
// cursor stands over there.
CursorLines cursor_lines(int slot, const std::vector<content::WordCue>& cues,
                         const std::vector<std::string>& block, const player::SheetLayout& layout,
                         const FontMetrics& metrics) {
    CursorLines out;
    const std::vector<ShownCue> shown = shown_cues(cues);
    for (std::size_t i = 0; i < shown.size();) {
        const long index = line_index(shown[i].cue->y + pointers::k_cursor_height, layout);
        std::size_t j = i;
        std::vector<int> xs;
        while (j < shown.size() &&
               line_index(shown[j].cue->y + pointers::k_cursor_height, layout) == index)
            xs.push_back(shown[j++].cue->x);
        TimedLine line;
        line.text = drawn(block, index);
        line.cue = shown[i].cue->time;
        line.frame = shown[i].frame;
        line.start = frame_time(line.frame);
        if (!line.text.empty()) {
            const auto groups = fit_groups(line.text, xs, metrics);
            if (!groups && out.no_words.empty())
                out.no_words = "slot " + std::to_string(slot) + ": the word cues of line " +
                               std::to_string(index + 1) + " (\"" + line.text +
                               "\") do not stand over its words";
            for (std::size_t g = 0; groups && g < groups->size(); ++g) {
                const ShownCue& c = shown[i + g];
                line.words.push_back({(*groups)[g], c.frame, frame_time(c.frame), c.cue->time});
            }
        }
        out.lines.push_back(std::move(line));
        i = j;
    }
    return out;
}

}  // namespace

TimingResult time_lyrics(const content::Pack& pack, int slot, const FontMetrics& metrics) {
    TimingResult result;
    if (slot < catalogue::k_first_slot || slot > catalogue::k_last_listed_slot) {
        result.error = "slot " + std::to_string(slot) + " is not a song of the list (1 to " +
                       std::to_string(catalogue::k_last_listed_slot) + ")";
        return result;
    }
    const content::SlotContent& content = pack.slot(slot);
    const auto pointer = pointers::shown_pointer(pack, slot);
    if (!content.lyrics || !pointer) {
        result.error =
            "slot " + std::to_string(slot) +
            (content.lyrics ? " shows no pointer: its lines are not timed" : " has no lyrics");
        return result;
    }

    TimedLyrics t;
    t.slot = slot;
    const Row row = split_row(content.row);
    t.singer = row.singer;
    t.title = row.title;
    if (const content::TrackDef* track = pack.track(catalogue::slot_info(slot).track))
        t.track_seconds = track->seconds;

    const std::vector<std::string> block = break_lines(*content.lyrics, LineBreaks::newline,
                                                       player::k_sheet_wrap, k_sheet_font, metrics);
    const player::SheetLayout layout = player::sheet_layout(slot);
    if (*pointer == pointers::Pointer::marker) {
        t.lines = marked_lines(*content.line_cues, block, layout);
        t.no_words = "slot " + std::to_string(slot) +
                     " marks whole lines: its word cues are not on the drawn lines";
    } else {
        CursorLines c = cursor_lines(slot, *content.word_cues, block, layout, metrics);
        t.lines = std::move(c.lines);
        t.no_words = std::move(c.no_words);
        t.words_timed = t.no_words.empty();
        if (!t.words_timed)
            for (TimedLine& line : t.lines)
                line.words.clear();
    }
    close_lines(t.lines, t.track_seconds);
    result.lyrics = std::move(t);
    return result;
}

TimedLyrics on_film(const TimedLyrics& lyrics, double offset, std::optional<double> length) {
    TimedLyrics out = lyrics;
    out.lines.clear();
    const double end = length ? *length : std::numeric_limits<double>::infinity();
    out.track_seconds = std::min(lyrics.track_seconds - offset, end);
    for (TimedLine line : lyrics.lines) {
        line.start -= offset;
        line.end = std::min(line.end - offset, end);
        if (line.end <= 0 || line.start >= end) continue;
        line.start = std::max(line.start, 0.0);
        std::erase_if(line.words, [&](const TimedWord& w) { return w.start - offset >= end; });
        for (TimedWord& w : line.words)
            w.start = std::max(w.start - offset, 0.0);
        out.lines.push_back(std::move(line));
    }
    return out;
}

}  // namespace lirik::timings
