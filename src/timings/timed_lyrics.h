// A song's lyrics as the player times them: each line the shown pointer reaches, with the
// moment it gets there, and for a song with the word cursor each word group the cursor jumps to.
// The text is what the sheet draws at the pointer (wrapped lines apart, as the font lays them out).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/pack.h"
#include "runtime/drawing.h"

namespace lirik::timings {

struct TimedWord {
    std::string text;  // the word group as the line draws it, without the space after it
    long frame = 0;    // the player frame in which the cursor arrives
    double start = 0;  // seconds into the song: frame_time(frame)
    double cue = 0;    // the cue's own time on the clock
};

struct TimedLine {
    // Empty where the pointer stands on a line the sheet does not draw (an outro that is sung
    // but not printed): the previous line ends there and nothing shows.
    std::string text;
    long frame = 0;
    double start = 0;
    double end = 0;  // the next line's start, or the track's end
    double cue = 0;
    std::vector<TimedWord> words;  // empty unless the song's words are timed
};

struct TimedLyrics {
    int slot = 0;
    std::string title;
    std::string singer;        // empty for a row that names none
    double track_seconds = 0;  // 0 when the track was not measured
    std::vector<TimedLine> lines;
    bool words_timed = false;
    std::string no_words;  // why the words carry no times, when they do not
};

// The slot's timings, or an error saying why there are none (a slot off the list, no lyrics,
// no pointer shown).
struct TimingResult {
    std::optional<TimedLyrics> lyrics;
    std::string error;
};

TimingResult time_lyrics(const content::Pack& pack, int slot, const FontMetrics& metrics);

// The same lyrics on the clock of a film that starts `offset` seconds into the song and lasts
// `length` seconds (none: to the song's end): every time moves back by `offset`, what starts
// before the film starts with it, and what lies wholly outside it goes.
TimedLyrics on_film(const TimedLyrics& lyrics, double offset, std::optional<double> length);

}  // namespace lirik::timings
