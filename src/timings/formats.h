// The timed lyrics written in the formats other programs read: LRC and its word-timed form,
// SubRip, WebVTT and Advanced SubStation with karaoke timings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "timings/timed_lyrics.h"

namespace lirik::timings {

enum class Format { lrc, elrc, srt, vtt, ass };

// By its name on the command line ("lrc", "elrc", "srt", "vtt", "ass").
std::optional<Format> format_named(std::string_view name);
// By a file's extension (.lrc, .srt, .vtt, .ass; any case); Enhanced LRC shares .lrc.
std::optional<Format> format_for_file(std::string_view file);
std::string_view format_name(Format format);
// The names for a usage line: "lrc, elrc, srt, vtt, ass".
std::string format_names();

// How an Advanced SubStation script draws its lines.
struct AssStyle {
    std::string font = "DejaVu Sans";
    int size = 25;  // as the sheet's font, at the layout's 850 x 500
};

// A note for the user when the format asks for more than the song has: word times from a song
// without them (Enhanced LRC then carries line times, ASS one karaoke span a line).
std::optional<std::string> fallback_note(const TimedLyrics& lyrics, Format format);

std::string write(const TimedLyrics& lyrics, Format format, const AssStyle& style = {});

// Times as each format writes them.
std::string lrc_time(double seconds);  // mm:ss.xx
std::string srt_time(double seconds);  // hh:mm:ss,mmm
std::string vtt_time(double seconds);  // hh:mm:ss.mmm
std::string ass_time(double seconds);  // h:mm:ss.xx

}  // namespace lirik::timings
