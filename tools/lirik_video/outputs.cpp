#include "lirik_video/outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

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
        settings.width = k_full_hd_width;
    }
    settings.fps = k_frames_per_second;
    settings.pixels = film.pixel_layout();
    settings.sample_rate = film.sample_rate();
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
    if (out == "-") {
        if (!container)
            return std::string(
                "standard output: say which container with --format mp4 "
                "(fragmented) or --format webm");
        if (::isatty(STDOUT_FILENO) != 0)
            return std::string("standard output is a terminal; send it to a file or a program");
        return std::nullopt;
    }
    if (!container && !video::container_for(out))
        return out + ": expected a name ending in " + video::container_extensions();
    std::error_code ec;
    const auto status = fs::symlink_status(out, ec);
    if (fs::exists(status) && !force)
        return out + " is there already; not replaced (--force replaces it)";
    return std::nullopt;
}

std::optional<timings::Format> sidecar_format(const fs::path& file) {
    return timings::format_for_file(file.string());
}

std::vector<video::SubtitleCue> subtitle_cues(const timings::TimedLyrics& lyrics) {
    std::vector<video::SubtitleCue> cues;
    for (const timings::TimedLine& line : lyrics.lines)
        if (!line.text.empty() && line.end > line.start)
            cues.push_back({line.start, line.end, line.text});
    return cues;
}

std::string write_text_file(const fs::path& file, const std::string& text) {
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return "is not a regular file; not replaced";
    fs::path temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = fs::path(file).concat("." + std::to_string(::getpid()) + "-" +
                                     std::to_string(tries) + ".part");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::string("cannot write: ") + std::strerror(errno);
    }
    if (fd < 0) return "cannot make a temporary beside it";
    bool wrote = true;
    for (std::size_t done = 0; wrote && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        wrote = n > 0;
        done += wrote ? static_cast<std::size_t>(n) : 0;
    }
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (wrote && closed) fs::rename(temp, file, ec);
    if (!wrote || !closed || ec) {
        fs::remove(temp, ec);
        return std::string("cannot write: ") + std::strerror(wrote && closed ? errno : saved);
    }
    return {};
}

std::string length_text(double seconds) {
    const long tenths = std::lround(seconds * 10);
    char text[48];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::string size_text(std::int64_t bytes) {
    char text[48];
    if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
    return text;
}

}  // namespace lirik::film
