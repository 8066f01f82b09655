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
#include "files/output_file.h"
#include "lirik_video/film.h"
#include "lirik_video/outputs.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/mixer/track_probe.h"
#include "platform/video/loudness.h"
#include "platform/video/video_file.h"
#include "runtime/layout.h"

namespace {

using namespace lirik;

// The shell's convention for a program ended by SIGINT, 128 + 2; it is returned for SIGTERM and
// SIGHUP as well.
constexpr int k_interrupted = 130;

// The handler may only write a type like this one; volatile makes the frame loops read it afresh
// each time.
volatile std::sig_atomic_t g_interrupted = 0;

// Does nothing but raise the flag, since little else is allowed in a handler; the loops in
// measure() and main() act on it between frames.
extern "C" void on_signal(int) {
    g_interrupted = 1;
}

// Filled by parse_args(). After a successful parse, exactly one of slot and script is set, which
// main() relies on when it dereferences slot.
struct Args {
    std::optional<int> slot;
    std::string out;
    std::optional<std::string> script;
    std::string content = LIRIK_CONTENT_DIR;
    film::FilmOptions film;
    // What the file holds beyond the film.
    std::optional<video::Container> format;
    std::optional<std::string> subtitles;
    bool loudness = false;
    bool force = false;
};

// --start and --end stay inside the longest film.
constexpr long k_max_seconds = (film::k_frame_limit - 1) / k_frames_per_second;

// What the options for the file's contents ask of each other and of OUT's name.
void check_outputs(const Args& a) {
    // A set height overrides the scale in Film::height(), so a scale given with it would be
    // silently ignored.
    if (a.film.height != 0 && a.film.scale != 1)
        throw cli::UsageError{"--size 1080p paints at its own size; leave out --scale"};
    if (a.subtitles && a.script)
        throw cli::UsageError{"--subtitles: the lyrics are a song's; give a SLOT, not --script"};
    // Refusing unknown endings here is what lets main() dereference sidecar_format() after the
    // film is done.
    if (a.subtitles && !film::sidecar_format(*a.subtitles))
        throw cli::UsageError{
            "--subtitles: expected a name ending in .srt, .vtt, .lrc or .ass, "
            "got " +
            cli::shown(*a.subtitles)};
    // With --format any name will do, since the container is then not taken from the ending.
    if (a.out != "-" && !a.format && !video::container_for(a.out))
        throw cli::UsageError{cli::shown(a.out) + ": expected a video name ending in " +
                              video::container_extensions() + " (or - with --format)"};
}

// The film's sound alone (nothing painted), measured, and the chain that brings it to the
// upload loudness.
std::optional<video::Normalised> measure(const content::Pack& pack, film::FilmOptions options,
                                         std::string& error) {
    // The options came by value, so the caller's film is still painted.
    options.paint = false;
    auto sound = film::Film::create(pack, options, error);
    if (!sound) return std::nullopt;
    std::vector<float> samples;
    // Keeps the whole run's samples in memory, because they are measured together in one call
    // afterwards.
    while (sound->next(error) && !g_interrupted)
        samples.insert(samples.end(), sound->sound().begin(), sound->sound().end());
    // An interrupt returns nothing and leaves error empty, so the caller must look at
    // g_interrupted before it reports an error.
    if (!error.empty() || g_interrupted) return std::nullopt;
    if (samples.empty()) {
        error = "the run is over before --start; nothing to film";
        return std::nullopt;
    }
    return video::normalise(samples, sound->sample_rate(), 1, film::k_output_channels == 2,
                            film::k_target_loudness, film::k_peak_ceiling, error);
}

// Returns the status to exit with, or nothing when the program should go on. Options are bound to
// fields of a, and the checks that involve several of them run in the callback given to parse().
std::optional<int> parse_args(int argc, char** argv, Args& a) {
    cli::CommandLine cli("lirik-video", {"[options] SLOT OUT", "[options] --script FILE OUT"},
                         "Films a song of the list (SLOT, 1 to 25) from its first frame, or a "
                         "scripted run, as the app\nshows and plays it, and writes it to OUT: "
                         ".mp4 (H.264, AAC, mov_text subtitles) or .webm (VP9,\nOpus, WebVTT "
                         "subtitles); - writes to standard output, with --format.\nExit status "
                         "0, 1 on a failure, 2 for a usage or script error, 3 for an invalid "
                         "content\npack, 130 when interrupted.");
    cli.choice("--scale", "the size: 1 paints at 850 x 500, 2 at 1700 x 1000", a.film.scale,
               {{"1", 1}, {"2", 2}});
    // The upper limit keeps the first frame inside the longest film: at 30 frames a second it is
    // 33333 s, which is frame 999991 of 1000000.
    cli.real("--start", "S",
             "film from S seconds into the song (or the run: --from-launch, --script)",
             a.film.start, 0, static_cast<double>(k_max_seconds), "seconds");
    cli.real("--end", "S", "film up to S seconds, counted as --start is", a.film.end, 0,
             static_cast<double>(k_max_seconds), "seconds");
    cli.flag("--from-launch", "film a song's whole run: the boot screen, the list, the tap",
             a.film.from_launch);
    // Sets only the height; Film::width() derives the width from it, 850 * 1080 / 500 = 1836.
    cli.choice("--size", "1080p paints at 1836 x 1080 and centres it on 1920 x 1080", a.film.height,
               {{"1080p", film::k_full_hd_height}});
    cli.flag("--loudness", "the sound at -14 LUFS, true peaks at most -1 dBTP", a.loudness);
    cli.text("--subtitles", "FILE",
             "also write the song's subtitles to FILE (.srt, .vtt, .lrc, .ass)", a.subtitles);
    cli.choice("--format", "the container, for OUT - (standard output)", a.format,
               {{"mp4", video::Container::mp4}, {"webm", video::Container::webm}});
    cli.flag("--force", "replace an OUT that is there already", a.force);
    cli.text("--script", "FILE", "film this run, in lyricsim's script format, instead of a song",
             a.script);
    cli.text("--content", "DIR", "the content pack (default: the build's)", a.content);
    std::vector<std::string> words;
    cli.operands(words, {"SLOT", "OUT"}, 0);
    return cli.parse(argc, argv, [&] {
        // The number of words depends on --script, so it is checked here, before words[0] and
        // words.back() are read.
        if (words.size() != (a.script ? 1U : 2U))
            throw cli::UsageError{a.script ? "with --script, expected OUT alone"
                                           : "expected SLOT and OUT"};
        if (!a.script)
            a.slot = cli::whole<int>("SLOT", words[0], catalogue::k_first_slot,
                                     catalogue::k_last_listed_slot);
        // OUT is the last word in both forms of the command.
        a.out = words.back();
        // Equal times are refused too, as the end is exclusive and the film would have no frames.
        if (a.film.end && *a.film.end <= a.film.start)
            throw cli::UsageError{"--end must come after --start"};
        check_outputs(a);
    });
}

std::string clock_text(double seconds) {
    // Rounding before the split avoids a text like 0:60: 59.6 s becomes 60 and prints 1:00.
    // Minutes run on past an hour, so 3725 s prints 62:05.
    const long s = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// One line on the terminal, redrawn in place: frames done of the total and the time left.
class Progress {
  public:
    // When not shown, update() and close() do nothing, so callers need not test for a terminal.
    explicit Progress(bool shown) : m_shown(shown), m_began(Clock::now()) {}

    void update(long done, long total, bool force = false) {
        if (!m_shown) return;
        const auto now = Clock::now();
        // Redraws at most ten times a second however fast frames come; force gets the final state
        // drawn regardless.
        if (!force && now - m_drawn < std::chrono::milliseconds(100)) return;
        m_drawn = now;
        const double elapsed = std::chrono::duration<double>(now - m_began).count();
        // Assumes the remaining frames take as long as those done: 100 of 400 frames in 10 s
        // leaves 30 s. Before the first frame there is no pace to go by, so it shows 0.
        const double left = done > 0 ? elapsed * static_cast<double>(total - done) / done : 0;
        constexpr int k_width = 30;
        // Integer division rounds down, so 100 of 400 frames fills 7 of the 30 places, and the bar
        // is full only when done reaches total.
        const int filled = total > 0 ? static_cast<int>(k_width * done / total) : 0;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(k_width, '.');
        // The carriage return goes back to the start of the line, so each drawing covers the one
        // before.
        std::fprintf(stderr, "\r[%s] %ld/%ld frames  %s left ", bar.c_str(), done, total,
                     clock_text(left).c_str());
        std::fflush(stderr);
    }
    void close() const {
        // Moves off the redrawn line; call it before printing a message, or the text would run on
        // from the bar.
        if (m_shown) std::fputc('\n', stderr);
    }

  private:
    using Clock = std::chrono::steady_clock;
    bool m_shown;
    Clock::time_point m_began;
    Clock::time_point m_drawn{};
};

}  // namespace

// Everything that can be refused early comes first: arguments, script, content pack, output name.
// Only then do the long runs start, an optional one for loudness and then the one that is painted
// and written. Errors and the closing line go to stderr, because stdout may carry the video
// itself.
int main(int argc, char** argv) {
    Args args;
    if (const std::optional<int> status = parse_args(argc, argv, args)) return *status;

    if (args.script) {
        // The simulator's own reading and checks, and a film no longer than its longest.
        headless::ScriptResult parsed =
            headless::read_script(*args.script, assembly::make_kind_registry());
        // Only the last event is compared, which is enough when the events stand in frame order.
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
    // Asked before the loudness pass, which runs the entire film and would be wasted on an output
    // that is refused.
    if (const auto refused = film::refuse_out(args.out, args.format, args.force)) {
        std::cerr << "lirik-video: " << *refused << "\n";
        return 1;
    }
    std::optional<timings::TimedLyrics> lyrics;
    if (args.slot) {
        // These metrics serve only to time the lyrics; each Film opens its own fonts.
        const auto metrics = fonts::TtfFonts::open(loaded.pack->fonts, error);
        if (!metrics) {
            std::cerr << "lirik-video: " << error << "\n";
            return 1;
        }
        timings::TimingResult timed = timings::time_lyrics(*loaded.pack, *args.slot, *metrics);
        // Without lyrics the film goes on, with no subtitle track and no subtitle file.
        if (timed.lyrics) lyrics = std::move(timed.lyrics);
    }

    // Installed only now, so a signal during loading still has its usual effect. From here on it
    // only sets the flag.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);
    std::optional<video::Normalised> normalised;
    if (args.loudness) {
        normalised = measure(*loaded.pack, args.film, error);
        // Tested before the result, since an interrupted measurement also comes back empty, but
        // with no error text.
        if (g_interrupted) return k_interrupted;
        if (!normalised) {
            std::cerr << "lirik-video: " << error << "\n";
            return 1;
        }
    }

    // The measuring run used up its own Film, so this one starts again from the app's boot with
    // the same options.
    auto film = film::Film::create(*loaded.pack, args.film, error);
    if (!film) {
        std::cerr << "lirik-video: " << error << "\n";
        return 1;
    }
    video::VideoSettings settings = film::film_settings(*film, args.film);
    // Whether there is a subtitle track is settled at opening, although the cues follow only once
    // the song has started.
    settings.subtitle_track = lyrics.has_value();
    settings.container = args.format;
    settings.replace = args.force;
    if (normalised) settings.audio_filter = normalised->chain;
    auto file = video::VideoFile::open(args.out, settings, error);
    if (!file) {
        std::cerr << "lirik-video: " << error << "\n";
        return 1;
    }

    // Tests stderr, where the bar is drawn, so it still shows when the video goes to stdout and is
    // left out when stderr is sent to a file.
    Progress progress(::isatty(STDERR_FILENO) != 0);
    std::optional<timings::TimedLyrics> on_film;
    while (film->next(error)) {
        // The song's lines go on the film's clock once the song has started.
        if (lyrics && !on_film && film->song_frame() != 0) {
            // Done once, as the offset is not known earlier. With a start of 10 s, a line sung at
            // 12 s stands at 2 s in the film; from launch the offset is negative and lines move
            // later.
            on_film = timings::on_film(*lyrics, film->song_offset(), film->fixed_length());
            if (video::Status st = file->add_subtitles(film::subtitle_cues(*on_film)); !st.ok()) {
                progress.close();
                std::cerr << "lirik-video: " << st.error << "\n";
                return 1;
            }
        }
        if (video::Status st = file->add_frame(film->pixels(), film->stride()); !st.ok()) {
            progress.close();
            std::cerr << "lirik-video: " << st.error << "\n";
            return 1;
        }
        // Each picture is followed by the sound of the same app frame, so both streams advance
        // together.
        if (video::Status st = file->add_audio(film->sound()); !st.ok()) {
            progress.close();
            std::cerr << "lirik-video: " << st.error << "\n";
            return 1;
        }
        progress.update(film->film_frames(), film->expected_frames());
        // Looked at after every frame, so a picture with a gap stops the run before finish() is
        // called.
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
    // The estimated total may differ from the real one, so the last drawing uses the frames done
    // for both and shows a full bar with 0:00 left.
    progress.update(film->film_frames(), film->film_frames(), true);
    progress.close();
    // next() returns false both at the film's end and on a failure; only the error text tells them
    // apart.
    if (!error.empty()) {
        std::cerr << "lirik-video: " << error << "\n";
        return 1;
    }
    // No error and no frames means the run ended before it reached the first frame asked for.
    if (film->film_frames() == 0) {
        std::cerr << "lirik-video: the run is over before --start; nothing to film\n";
        return 1;
    }
    if (video::Status st = file->finish(); !st.ok()) {
        std::cerr << "lirik-video: " << st.error << "\n";
        return 1;
    }
    // Written after finish() has succeeded, so a video that fails leaves no new subtitle file
    // beside it. It uses the same shifted lines as the track inside the video; on_film is empty
    // when the song's start did not fall within the run.
    if (args.subtitles && on_film &&
        !files::write_file(*args.subtitles,
                           timings::write(*on_film, *film::sidecar_format(*args.subtitles)),
                           error)) {
        std::cerr << "lirik-video: " << error << "\n";
        return 1;
    }
    const double length = static_cast<double>(film->film_frames()) / k_frames_per_second;
    std::string line = "lirik-video: wrote " + (args.out == "-" ? "standard output" : args.out) +
                       ": " + film::length_text(length) + ", " + film::size_text(file->bytes());
    if (normalised) {
        char loud[96];
        std::snprintf(loud, sizeof loud, ", sound %.1f LUFS (from %.1f), peaks %.1f dBTP",
                      normalised->after.integrated, normalised->before.integrated,
                      normalised->after.true_peak);
        line += loud;
    }
    // Mentions the file under the same condition that had it written.
    if (args.subtitles && on_film) line += ", subtitles in " + *args.subtitles;
    std::cerr << line << "\n";
    return 0;
}
