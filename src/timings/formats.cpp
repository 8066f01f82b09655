/*
 * Writes timed lyrics as LRC, enhanced LRC, SRT, WebVTT or ASS text and finds a format by name or
 * file extension. write() picks the writer for the format, which builds the whole file as one
 * string. Times are first rounded to the format's own unit, hundredths or thousandths of a second,
 * and clock() then splits that integer into fields. The formats with cue ends leave out lines that
 * shows() rejects, while LRC keeps every line.
 */
#include "timings/formats.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "runtime/layout.h"

namespace lirik::timings {

namespace {

// Read in both directions, name to format and back; the order here is also the order
// format_names() lists.
struct Named {
    Format format;
    std::string_view name;
};
constexpr std::array<Named, 5> k_formats{{{Format::lrc, "lrc"},
                                          {Format::elrc, "elrc"},
                                          {Format::srt, "srt"},
                                          {Format::vtt, "vtt"},
                                          {Format::ass, "ass"}}};

long long centis(double seconds) {
    return std::llround(seconds * 100);
}
long long millis(double seconds) {
    return std::llround(seconds * 1000);
}

// Works on units already rounded, so a carry reaches every field: 59.999 s is 6000 hundredths and
// gives 01:00.00. `form` must take four long long values with hours and three without. Without
// hours the minutes run past 59: 3725.5 s gives 62:05.50.
std::string clock(long long units, int per_second, const char* form, bool hours) {
    const long long s = units / per_second;
    const long long fraction = units % per_second;
    char text[96];
    if (hours)
        std::snprintf(text, sizeof text, form, s / 3600, s / 60 % 60, s % 60, fraction);
    else
        std::snprintf(text, sizeof text, form, s / 60, s % 60, fraction);
    return text;
}

// A tag's value may not close the tag.
std::string tag_value(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == ']') c = ')';
    return out;
}

void lrc_header(const TimedLyrics& t, std::string& out) {
    out += "[ti:" + tag_value(t.title) + "]\n";
    if (!t.singer.empty()) out += "[ar:" + tag_value(t.singer) + "]\n";
    // A length of zero or less leaves the tag out; otherwise it is rounded to whole seconds, so
    // 215.6 gives 03:36.
    if (t.track_seconds > 0) {
        const long long s = std::llround(t.track_seconds);
        char text[64];
        std::snprintf(text, sizeof text, "[length:%02lld:%02lld]\n", s / 60, s % 60);
        out += text;
    }
}

// LRC has no end times, so a line without text is still written as a bare time stamp, which ends
// the display of the line before it.
std::string write_lrc(const TimedLyrics& t, bool enhanced) {
    std::string out;
    lrc_header(t, out);
    for (const TimedLine& line : t.lines) {
        out += "[" + lrc_time(line.start) + "]";
        if (enhanced && !line.words.empty()) {
            // The space goes before each stamp but the first, as in <00:01.00>one <00:01.50>two.
            for (std::size_t i = 0; i < line.words.size(); ++i)
                out +=
                    (i > 0 ? " <" : "<") + lrc_time(line.words[i].start) + ">" + line.words[i].text;
        } else if (enhanced && !line.text.empty()) {
            out += "<" + lrc_time(line.start) + ">" + line.text;
        } else {
            out += line.text;
        }
        out += "\n";
    }
    return out;
}

// The lines that show something, for the formats that give each cue an end.
bool shows(const TimedLine& line, long long (*units)(double)) {
    // Compared in the format's own unit, because a short line can round to nothing: 1.001 to 1.004
    // s is 100 to 100 in hundredths and is dropped, but 1001 to 1004 in thousandths and is kept.
    return !line.text.empty() && units(line.end) > units(line.start);
}

std::string write_srt(const TimedLyrics& t) {
    std::string out;
    int n = 0;
    for (const TimedLine& line : t.lines) {
        if (!shows(line, millis)) continue;
        // Counted after the check, so cue numbers stay consecutive when lines are skipped. The
        // blank line ends the cue.
        out += std::to_string(++n) + "\n" + srt_time(line.start) + " --> " + srt_time(line.end) +
               "\n" + line.text + "\n\n";
    }
    return out;
}

// One pass over the source text, so the ampersands of the entities it writes are not escaped
// again.
std::string vtt_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string write_vtt(const TimedLyrics& t) {
    std::string out = "WEBVTT\n\n";
    for (const TimedLine& line : t.lines) {
        if (!shows(line, millis)) continue;
        out += vtt_time(line.start) + " --> " + vtt_time(line.end) + "\n" + vtt_text(line.text) +
               "\n\n";
    }
    return out;
}

// Braces open override blocks and a backslash starts a command: neither may come from the text.
std::string ass_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '{')
            out += '(';
        else if (c == '}')
            out += ')';
        else if (c == '\\')
            out += '/';
        else
            out += c;
    }
    return out;
}

// Karaoke spans in centiseconds, each from its word's start to the next one's (the last to the
// line's end), from the rounded times so that they add up to the line.
std::string karaoke(const TimedLine& line) {
    if (line.words.empty())
        return "{\\k" + std::to_string(centis(line.end) - centis(line.start)) + "}" +
               ass_text(line.text);
    std::string out;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const double next = i + 1 < line.words.size() ? line.words[i + 1].start : line.end;
        // The first span starts with the line, not its word, so a wait before the first word is
        // counted too. For a line from 10.00 to 12.00 with words at 10.25 and 11.006, the spans
        // are 1101 - 1000 = 101 and 1200 - 1101 = 99, together the line's 200.
        const double from = i == 0 ? line.start : line.words[i].start;
        out += "{\\k" + std::to_string(centis(next) - centis(from)) + "}" +
               ass_text(line.words[i].text) + (i + 1 < line.words.size() ? " " : "");
    }
    return out;
}

std::string write_ass(const TimedLyrics& t, const AssStyle& style) {
    // Sung words turn from the secondary colour (grey) to the primary (white); the layout's
    // own size, so the script scales with the picture.
    std::string out =
        "[Script Info]\n"
        "Title: " +
        ass_text(t.title) +
        "\n"
        "ScriptType: v4.00+\n"
        "PlayResX: " +
        std::to_string(k_layout_width) + "\nPlayResY: " + std::to_string(k_layout_height) +
        "\n"
        "WrapStyle: 0\n"
        "ScaledBorderAndShadow: yes\n\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default," +
        style.font + "," + std::to_string(style.size) +
        ",&H00FFFFFF,&H00A0A0A0,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,24,1\n\n"
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (const TimedLine& line : t.lines) {
        if (!shows(line, centis)) continue;
        // Values match the Events Format row by position. Text comes last there, so commas in the
        // lyrics do no harm.
        out += "Dialogue: 0," + ass_time(line.start) + "," + ass_time(line.end) +
               ",Default,,0,0,0,," + karaoke(line) + "\n";
    }
    return out;
}

}  // namespace

std::optional<Format> format_named(std::string_view name) {
    for (const Named& f : k_formats)
        if (f.name == name) return f.format;
    return std::nullopt;
}

std::optional<Format> format_for_file(std::string_view file) {
    const auto dot = file.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Only what follows the last dot counts, in lower case: a.b.SRT gives srt. The cast to
    // unsigned char is needed because tolower is undefined for negative char values.
    std::string ext(file.substr(dot + 1));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The table knows this name, so without this check the lookup below would accept it as an
    // extension.
    if (ext == "elrc") return std::nullopt;
    return format_named(ext);
}

std::string_view format_name(Format format) {
    for (const Named& f : k_formats)
        if (f.format == format) return f.name;
    return "lrc";
}

std::string format_names() {
    std::string out;
    for (const Named& f : k_formats)
        out += (out.empty() ? "" : ", ") + std::string(f.name);
    return out;
}

// Only the two formats that carry word times can fall short; the others give no note. The lyrics'
// own no_words text opens the sentence.
std::optional<std::string> fallback_note(const TimedLyrics& lyrics, Format format) {
    if (lyrics.words_timed) return std::nullopt;
    if (format == Format::elrc)
        return lyrics.no_words + "; Enhanced LRC carries line times instead";
    if (format == Format::ass) return lyrics.no_words + "; ASS carries one karaoke span a line";
    return std::nullopt;
}

// The style matters to ASS alone. A value outside the enum gives an empty string.
std::string write(const TimedLyrics& lyrics, Format format, const AssStyle& style) {
    switch (format) {
        case Format::lrc:
            return write_lrc(lyrics, false);
        case Format::elrc:
            return write_lrc(lyrics, true);
        case Format::srt:
            return write_srt(lyrics);
        case Format::vtt:
            return write_vtt(lyrics);
        case Format::ass:
            return write_ass(lyrics, style);
    }
    return {};
}

// In these four functions the divisor and the width of the fraction go together: 100 with two
// digits, 1000 with three. A mismatch would shift the decimals, as 5 thousandths must read 005.
std::string lrc_time(double seconds) {
    return clock(centis(seconds), 100, "%02lld:%02lld.%02lld", false);
}
std::string srt_time(double seconds) {
    return clock(millis(seconds), 1000, "%02lld:%02lld:%02lld,%03lld", true);
}
std::string vtt_time(double seconds) {
    return clock(millis(seconds), 1000, "%02lld:%02lld:%02lld.%03lld", true);
}
std::string ass_time(double seconds) {
    return clock(centis(seconds), 100, "%lld:%02lld:%02lld.%02lld", true);
}

}  // namespace lirik::timings
