// lirik-video: films a song (or any scripted run) as the app shows and plays it, and writes it
// as one video file: the real renderer's frames and the real mixer's sound on the frame clock.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "content/load_checked.h"
#include "content/pack.h"
#include "lirik_video/film.h"
#include "platform/mixer/track_probe.h"
#include "platform/video/video_file.h"
#include "runtime/layout.h"

namespace {

using namespace lirik;

constexpr const char* k_usage =
    "usage: lirik-video SLOT OUT [--scale 1|2] [--start S] [--end S] [--content DIR]\n"
    "       lirik-video --script FILE OUT [--scale 1|2] [--start S] [--end S] [--content DIR]\n"
    "  SLOT  a song of the list, 1 to 25\n"
    "  OUT   the video: MP4 (H.264, AAC), or WebM (VP9, Opus) when it ends in .webm\n";

constexpr int k_interrupted = 130;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_signal(int) {
    g_interrupted = 1;
}

struct Args {
    std::optional<int> slot;
    std::string out;
    std::optional<std::string> script;
    std::string content = LIRIK_CONTENT_DIR;
    film::FilmOptions film;
};

struct UsageError {
    std::string message;
};

double seconds(std::string_view option, std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0)
        throw UsageError{std::string(option) + ": expected seconds, got '" + std::string(text) +
                         "'"};
    return value;
}

int slot_number(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < catalogue::k_first_slot ||
        value > catalogue::k_last_listed_slot)
        throw UsageError{"slot '" + std::string(text) + "': expected a song of the list, 1 to " +
                         std::to_string(catalogue::k_last_listed_slot)};
    return value;
}

Args parse_args(int argc, char** argv) {
    Args a;
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) throw UsageError{std::string(opt) + ": expected a value"};
            return argv[++i];
        };
        if (opt == "--scale") {
            const std::string_view v = value();
            if (v != "1" && v != "2")
                throw UsageError{"--scale: expected 1 or 2, got '" + std::string(v) + "'"};
            a.film.scale = v == "2" ? 2 : 1;
        } else if (opt == "--start") {
            a.film.start = seconds(opt, value());
        } else if (opt == "--end") {
            a.film.end = seconds(opt, value());
        } else if (opt == "--script") {
            a.script = std::string(value());
        } else if (opt == "--content") {
            a.content = std::string(value());
        } else if (opt == "--help" || opt == "-h") {
            std::cout << k_usage;
            std::exit(0);
        } else if (opt.starts_with("--")) {
            throw UsageError{"unknown option '" + std::string(opt) + "'"};
        } else {
            positional.push_back(opt);
        }
    }
    const std::size_t wanted = a.script ? 1 : 2;
    if (positional.size() != wanted)
        throw UsageError{a.script ? "with --script, give only the output file"
                                  : "expected a slot and an output file"};
    if (!a.script) a.slot = slot_number(positional[0]);
    a.out = std::string(positional.back());
    if (a.film.end && *a.film.end <= a.film.start)
        throw UsageError{"--end must come after --start"};
    return a;
}

std::optional<std::string> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string clock_text(double seconds) {
    const long s = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// One line on the terminal, redrawn in place: frames done of the total and the time left.
class Progress {
  public:
    explicit Progress(bool shown) : m_shown(shown), m_began(Clock::now()) {}

    void update(long done, long total, bool force = false) {
        if (!m_shown) return;
        const auto now = Clock::now();
        if (!force && now - m_drawn < std::chrono::milliseconds(100)) return;
        m_drawn = now;
        const double elapsed = std::chrono::duration<double>(now - m_began).count();
        const double left = done > 0 ? elapsed * static_cast<double>(total - done) / done : 0;
        constexpr int k_width = 30;
        const int filled = total > 0 ? static_cast<int>(k_width * done / total) : 0;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(k_width, '.');
        std::fprintf(stderr, "\r[%s] %ld/%ld frames  %s left ", bar.c_str(), done, total,
                     clock_text(left).c_str());
        std::fflush(stderr);
    }
    void close() const {
        if (m_shown) std::fputc('\n', stderr);
    }

  private:
    using Clock = std::chrono::steady_clock;
    bool m_shown;
    Clock::time_point m_began;
    Clock::time_point m_drawn{};
};

}  // namespace

int main(int argc, char** argv) {
    Args args;
    try {
        args = parse_args(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "lirik-video: " << e.message << "\n" << k_usage;
        return 2;
    }

    if (args.script) {
        const auto text = read_all(*args.script);
        if (!text) {
            std::cerr << "lirik-video: cannot read script " << *args.script << "\n";
            return 2;
        }
        headless::ScriptResult parsed = headless::parse_script(*text, *args.script);
        if (parsed.error) {
            std::cerr << "lirik-video: " << *parsed.error << "\n";
            return 2;
        }
        args.film.script = std::move(parsed.events);
    } else {
        args.film.slot = *args.slot;
    }

    const mixer::VorbisTrackProbe probe;
    content::LoadResult loaded = content::load_checked(args.content, probe);
    if (!loaded.pack) {
        std::cerr << content::refusal("lirik-video", args.content, loaded.errors);
        return 3;
    }

    std::string error;
    auto film = film::Film::create(*loaded.pack, args.film, error);
    if (!film) {
        std::cerr << "lirik-video: " << error << "\n";
        return 1;
    }
    video::VideoSettings settings;
    settings.width = film->width();
    settings.height = film->height();
    settings.fps = k_frames_per_second;
    settings.pixels = film->pixel_layout();
    settings.sample_rate = film->sample_rate();
    settings.channels = 1;
    auto file = video::VideoFile::open(args.out, settings, error);
    if (!file) {
        std::cerr << "lirik-video: " << error << "\n";
        return 1;
    }

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    Progress progress(::isatty(STDERR_FILENO) != 0);
    while (film->next(error)) {
        if (video::Status st = file->add_frame(film->pixels(), film->stride()); !st.ok()) {
            progress.close();
            std::cerr << "lirik-video: " << st.error << "\n";
            return 1;
        }
        if (video::Status st = file->add_audio(film->sound()); !st.ok()) {
            progress.close();
            std::cerr << "lirik-video: " << st.error << "\n";
            return 1;
        }
        progress.update(film->film_frames(), film->expected_frames());
        if (g_interrupted) {
            progress.close();
            std::cerr << "lirik-video: interrupted; " << args.out << " was not written\n";
            return k_interrupted;
        }
    }
    progress.update(film->film_frames(), film->film_frames(), true);
    progress.close();
    if (!error.empty()) {
        std::cerr << "lirik-video: " << error << "\n";
        return 1;
    }
    if (film->film_frames() == 0) {
        std::cerr << "lirik-video: the run is over before --start; nothing to film\n";
        return 1;
    }
    if (video::Status st = file->finish(); !st.ok()) {
        std::cerr << "lirik-video: " << st.error << "\n";
        return 1;
    }
    return 0;
}
