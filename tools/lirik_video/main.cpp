// lirik-video: films a song (or any scripted run) as the app shows and plays it, and writes it
// as one video file: the real renderer's frames and the real mixer's sound on the frame clock.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly.h"
#include "catalogue/catalogue.h"
#include "command_line/command_line.h"
#include "content/load_checked.h"
#include "content/pack.h"
#include "content/text_source.h"
#include "lirik_video/film.h"
#include "platform/mixer/track_probe.h"
#include "platform/video/video_file.h"
#include "runtime/layout.h"

namespace {

using namespace lirik;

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

// --start and --end stay inside the longest film.
constexpr long k_max_seconds = (film::k_frame_limit - 1) / k_frames_per_second;

std::optional<int> parse_args(int argc, char** argv, Args& a) {
    cli::CommandLine cli("lirik-video", {"[options] SLOT OUT", "[options] --script FILE OUT"},
                         "Films a song of the list (SLOT, 1 to 25) or a scripted run as the app "
                         "shows and plays it,\nand writes it to OUT: MP4 (H.264, AAC), or WebM "
                         "(VP9, Opus) when OUT ends in .webm.\nExit status 0, 1 on a failure, 2 "
                         "for a usage or script error, 3 for an invalid content\npack, 130 when "
                         "interrupted.");
    cli.choice("--scale", "the size: 1 paints at 850 x 500, 2 at 1700 x 1000", a.film.scale,
               {{"1", 1}, {"2", 2}});
    cli.real("--start", "S", "film from S seconds into the run (frame 1 at 0)", a.film.start, 0,
             static_cast<double>(k_max_seconds), "seconds");
    cli.real("--end", "S", "film up to S seconds into the run", a.film.end, 0,
             static_cast<double>(k_max_seconds), "seconds");
    cli.text("--script", "FILE", "film this run, in lyricsim's script format, instead of a song",
             a.script);
    cli.text("--content", "DIR", "the content pack (default: the build's)", a.content);
    std::vector<std::string> words;
    cli.operands(words, {"SLOT", "OUT"}, 0);
    return cli.parse(argc, argv, [&] {
        if (words.size() != (a.script ? 1U : 2U))
            throw cli::UsageError{a.script ? "with --script, expected OUT alone"
                                           : "expected SLOT and OUT"};
        if (!a.script)
            a.slot = cli::whole<int>("SLOT", words[0], catalogue::k_first_slot,
                                     catalogue::k_last_listed_slot);
        a.out = words.back();
        if (a.film.end && *a.film.end <= a.film.start)
            throw cli::UsageError{"--end must come after --start"};
    });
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
    if (const std::optional<int> status = parse_args(argc, argv, args)) return *status;

    if (args.script) {
        // The simulator's own reading and checks, and a film no longer than its longest.
        headless::ScriptResult parsed =
            headless::read_script(*args.script, assembly::make_kind_registry());
        if (!parsed.error && !parsed.events.empty() &&
            parsed.events.back().frame > film::k_frame_limit) {
            parsed.error = content::text::shown_path(*args.script) + ":" +
                           std::to_string(parsed.events.back().line) + ": frame " +
                           std::to_string(parsed.events.back().frame) +
                           " is past the longest film, " + std::to_string(film::k_frame_limit) +
                           " frames";
        }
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
        if (const std::string missing = film->missing_image(); !missing.empty()) {
            progress.close();
            std::cerr << "lirik-video: " << missing << "; " << args.out << " was not written\n";
            return 3;
        }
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
