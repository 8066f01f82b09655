/*
 * Turns a film and the user's options into encoder settings, vets the output name before work is
 * spent on it, and makes subtitle cues and short texts from what was produced. The functions share
 * no state and can be called in any order, except that the settings need a film that already
 * exists. Refusals come back as text for the caller to print, and an empty optional means there is
 * no objection.
 */
#include "lirik_video/outputs.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "files/output_file.h"

namespace lirik::film {

namespace fs = std::filesystem;

video::VideoSettings film_settings(const Film& film, const FilmOptions& options) {
    video::VideoSettings settings;
    settings.width = film.width();
    settings.height = film.height();
    if (options.height == k_full_hd_height) {
        // The layout's 17:10 at the full height, with bars beside it.
        settings.picture_width = film.width();
        settings.picture_height = film.height();
        // Only the file gets wider; the picture keeps the film's width inside it. A film 1836 wide
        // leaves 84 columns, 42 on each side.
        settings.width = k_full_hd_width;
    }
    settings.fps = k_frames_per_second;
    settings.pixels = film.pixel_layout();
    settings.sample_rate = film.sample_rate();
    // The film's sound goes in as one channel at its own rate; the output fields below ask for
    // another rate and for stereo.
    settings.channels = 1;
    settings.output_rate = k_output_rate;
    settings.output_channels = k_output_channels;
    settings.keyframe_interval = k_keyframe_seconds * k_frames_per_second;
    settings.tune = "animation";
    return settings;
}

std::optional<std::string> refuse_out(const std::string& out,
                                      const std::optional<video::Container>& container,
                                      bool force) {
    // This comes first because "-" has no extension to tell the container from and is no path to
    // look up on disk.
    if (out == "-") {
        if (!container)
            return std::string(
                "standard output: say which container with --format mp4 "
                "(fragmented) or --format webm");
        if (::isatty(STDOUT_FILENO) != 0)
            return std::string("standard output is a terminal; send it to a file or a program");
        return std::nullopt;
    }
    // A container that was named outright makes the extension irrelevant, so any name passes here.
    if (!container && !video::container_for(out))
        return out + ": expected a name ending in " + video::container_extensions();
    // A device, a pipe, a link or a folder is never replaced, --force or not.
    if (std::string problem = files::replace_problem(out); !problem.empty())
        return out + ": " + problem;
    std::error_code ec;
    // symlink_status looks at the name itself and does not follow a link.
    if (fs::exists(fs::symlink_status(out, ec)) && !force)
        return out + " is there already; not replaced (--force replaces it)";
    return std::nullopt;
}

std::optional<timings::Format> sidecar_format(const fs::path& file) {
    return timings::format_for_file(file.string());
}

std::vector<video::SubtitleCue> subtitle_cues(const timings::TimedLyrics& lyrics) {
    std::vector<video::SubtitleCue> cues;
    // Lines without text, or that end no later than they start, would show nothing and get no cue.
    for (const timings::TimedLine& line : lyrics.lines)
        if (!line.text.empty() && line.end > line.start)
            cues.push_back({line.start, line.end, line.text});
    return cues;
}

std::string length_text(double seconds) {
    // Rounding to tenths once, before the split, lets the carry reach the minutes: 59.96 becomes
    // 600 tenths and "1:00.0", not "0:60.0".
    const long tenths = std::lround(seconds * 10);
    char text[48];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::string size_text(std::int64_t bytes) {
    char text[48];
    // The units are decimal: 7,100,000 bytes give "7.1 MB" and 42,000 give "42 kB".
    if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
    return text;
}

}  // namespace lirik::film
