// lyricsim: runs the app from boot on headless backends, as fast as it can, and writes a trace
// of every frame. The way tests, benchmarks and content authors see the system frame by frame.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly.h"
#include "command_line/command_line.h"
#include "content/check.h"
#include "content/load_checked.h"
#include "content/pack.h"
#include "content/text_source.h"
#include "files/output_file.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/surface_target.h"
#include "runtime/layout.h"

namespace {

using namespace lirik;
using namespace lirik::headless;

// Used in two places: main falls back on it when --frames is absent, and the help text prints it,
// so the stated default follows the constant.
constexpr long k_frame_limit = 1'000'000;

// Beyond a day of audio the frame counts of a track leave any real song.
constexpr double k_max_track_seconds = 86400;

// What parse_args fills in and main reads. An empty optional means the option was not given, which
// main takes as "skip this output" or "use the default". The sim part goes to Simulator::create as
// it stands.
struct Args {
    std::optional<std::string> script;
    std::optional<long> frames;
    std::optional<std::string> trace;
    std::optional<std::string> render;  // folder for PNG frames (every Nth with --every)
    std::optional<std::string> listen;  // WAV file of what the real mixer played
    // Must stay at least 1, which parse_args enforces: main takes the frame number modulo this
    // value.
    long every = 1;
    bool check = true;  // refuse a pack that the catalogue's figures refuse
    std::string content = LIRIK_CONTENT_DIR;
    SimOptions sim;
};

// Turns "ok:30" into outcome ok with a delay of 30 frames. Text without a colon makes mode the
// whole text, so a bare "ok" would match by name; the npos test sends it to the usage error.
// "silent" is compared whole, so "silent:5" is refused too, and it leaves the delay at its
// default.
AdScript parse_ads(std::string_view text) {
    AdScript ads;
    const auto colon = text.find(':');
    const std::string_view mode = text.substr(0, colon);
    if (text == "silent") {
        ads.outcome = AdScript::Outcome::silent;
    } else if ((mode == "ok" || mode == "fail") && colon != std::string_view::npos) {
        ads.outcome = mode == "ok" ? AdScript::Outcome::ok : AdScript::Outcome::fail;
        ads.delay = cli::whole<int>("--ads", text.substr(colon + 1), 0, k_max_script_frame);
    } else {
        throw cli::UsageError{"--ads: expected ok:N, fail:N or silent, got " + cli::shown(text)};
    }
    return ads;
}

// Splits at the first x: "850x500" gives 850 and 500. In "850x500x2" the second part is "500x2",
// which does not parse to its end, so the text is refused.
Size parse_display(std::string_view text) {
    constexpr int k_max_side = 65536;
    const auto x = text.find('x');
    // Returns 0 for a side that cannot be used, which is free to mean that because a valid side is
    // at least 1.
    const auto side = [&](std::string_view t) {
        int v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // The end test refuses trailing characters ("12a" stops after 12). Empty text and a number
        // too large for an int come back as an error code, and a negative number parses but fails
        // the range.
        return ec == std::errc{} && end == t.data() + t.size() && v >= 1 && v <= k_max_side ? v : 0;
    };
    const int w = x == std::string_view::npos ? 0 : side(text.substr(0, x));
    const int h = x == std::string_view::npos ? 0 : side(text.substr(x + 1));
    if (w == 0 || h == 0)
        throw cli::UsageError{"--display: expected WxH, two whole numbers from 1 to 65536, got " +
                              cli::shown(text)};
    return {static_cast<double>(w), static_cast<double>(h)};
}

// Binds each option to a field of a, then parses. A returned status means main must exit with it
// at once; an empty result means run. The lambdas hold a by reference, so it has to outlive the
// parse call.
std::optional<int> parse_args(int argc, char** argv, Args& a) {
    cli::CommandLine cli("lyricsim", {},
                         "Runs the app from boot on headless backends, as fast as it can, and "
                         "writes a trace of\nevery frame. Exit status 0, 1 when an output could "
                         "not be written whole, 2 for a usage\nor script error, 3 for an invalid "
                         "content pack.");
    cli.text("--script", "FILE|-", "input events, one a line (-: standard input)", a.script);
    cli.whole("--frames", "N", "stop after frame N (default " + std::to_string(k_frame_limit) + ")",
              a.frames, 1, k_max_script_frame);
    cli.text("--trace", "FILE|-", "write the trace, one JSON object a frame (-: standard output)",
             a.trace);
    cli.whole("--every", "N", "trace and render every Nth frame only", a.every, 1,
              k_max_script_frame);
    cli.flag("--draw", "add each frame's draw operations to the trace", a.sim.draw);
    cli.choice("--platform", "the system the app believes it runs on (default desktop)", a.sim.os,
               {{"desktop", Os::desktop}, {"android", Os::android}, {"ios", Os::ios}});
    cli.option("--ads", "ok:N|fail:N|silent",
               "ad loads succeed or fail N frames after they are asked, or none is\n"
               "answered (default ok:30)",
               [&](std::string_view v) { a.sim.ads = parse_ads(v); });
    cli.whole("--seed", "N", "the app's random numbers", a.sim.seed, 0,
              std::numeric_limits<std::uint64_t>::max());
    cli.real("--track-seconds", "S", "the length of a track the pack does not have",
             a.sim.track_seconds, 0, k_max_track_seconds, "seconds");
    cli.option("--display", "WxH", "the display in pixels (default 850x500)",
               [&](std::string_view v) { a.sim.display = parse_display(v); });
    cli.text("--content", "DIR", "the content pack (default: the build's)", a.content);
    cli.flag("--debug-overlay", "show the clock sampler's debug overlay on the player",
             a.sim.debug_overlay);
    cli.text("--render", "DIR", "draw the frames with the real renderer into PNG files in DIR",
             a.render);
    // Sets two things that belong together: the file name main writes to at the end, and the
    // simulator option main relies on when it dereferences sim->listened().
    cli.option("--listen", "FILE.wav",
               "play the run through the real mixer and write what it played",
               [&](std::string_view v) {
                   a.listen = std::string(v);
                   a.sim.listen = true;
               });
    cli.flag("--no-check", "skip the catalogue's figures (never the loader's refusals)", a.check,
             false);
    return cli.parse(argc, argv);
}

// 16-bit mono PCM: what any player opens.
std::string wav_bytes(const std::vector<float>& samples, int rate) {
    std::string out;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out.reserve(44 + data);
    out.append("RIFF", 4);
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the
    // samples. For 48000 samples data is 96000 and this field 96036.
    put(36 + data, 4);
    out.append("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(static_cast<std::uint32_t>(rate), 4);
    // Bytes a second, then bytes a sample frame, then bits a sample. All three follow from 16-bit
    // mono and have to change together with the sample format.
    put(static_cast<std::uint32_t>(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out.append("data", 4);
    put(data, 4);
    for (float s : samples) {
        // Clamping comes before scaling, or a loud sample would wrap round in the 16-bit cast: 1.5
        // becomes 1.0 and then 32767, and -1.0 becomes -32767.
        const float clamped = std::clamp(s, -1.0F, 1.0F);
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767))), 2);
    }
    return out;
}

// The images the renderer had to leave out, and the first frame written without each: the
// frames are not what the app shows.
struct Missing {
    std::size_t reported = 0;
    std::vector<std::string> lines;
    void note(const sdl::SdlRenderer& renderer, long frame) {
        const auto& failures = renderer.failures();
        for (; reported < failures.size(); ++reported)
            lines.push_back("frames from " + std::to_string(frame) +
                            " on are drawn without image " + failures[reported].image + ": " +
                            failures[reported].message);
    }
};

}  // namespace

// Sets everything up before the first frame, so a bad script, pack, trace path or render folder
// ends the run early. Then it steps the simulator, writes the chosen frames, and finishes the
// trace and the sound file.
int main(int argc, char** argv) {
    Args args;
    if (const std::optional<int> status = parse_args(argc, argv, args)) return *status;

    std::vector<ScriptEvent> events;
    if (args.script) {
        ScriptResult parsed = read_script(*args.script, assembly::make_kind_registry());
        if (parsed.error) {
            std::cerr << "lyricsim: " << *parsed.error << "\n";
            return 2;
        }
        events = std::move(parsed.events);
    }

    const mixer::VorbisTrackProbe probe;
    content::LoadResult loaded = content::load_pack(args.content, probe);
    // Taken before the check replaces the result. The --no-check hint is of use only when the
    // loader itself could read the pack and the figures refused it.
    const bool readable = loaded.pack.has_value();
    if (args.check) loaded = content::checked(std::move(loaded));
    if (!loaded.errors.empty()) {
        std::cerr << content::refusal("lyricsim", args.content, loaded.errors,
                                      readable ? " (--no-check runs it unchecked)" : "");
        return 3;
    }

    std::string error;
    auto sim = Simulator::create(*loaded.pack, args.sim, error);
    if (!sim) {
        std::cerr << "lyricsim: " << error << "\n";
        return 3;
    }
    sim->set_script(std::move(events));

    std::unique_ptr<files::OutputFile> trace_file;
    // Declared after trace_file so that it is destroyed first: the stream writes into that file.
    // The plain pointer trace owns nothing and is null when no trace was asked for.
    std::unique_ptr<files::OutputStream> trace_stream;
    std::ostream* trace = nullptr;
    if (args.trace) {
        if (*args.trace == "-") {
            trace = &std::cout;
        } else {
            trace_file = files::OutputFile::create(*args.trace, error);
            if (!trace_file) {
                std::cerr << "lyricsim: cannot write trace " << error << "\n";
                return 1;
            }
            trace_stream = std::make_unique<files::OutputStream>(*trace_file);
            trace = trace_stream.get();
        }
    }

    // The frames drawn by the app's own renderer, on a surface: no window, no display.
    std::unique_ptr<fonts::TtfFonts> render_fonts;
    // Declared after render_fonts, which it is given by reference, so the fonts are destroyed
    // last.
    std::unique_ptr<sdl::SurfaceTarget> target;
    Missing missing;
    if (args.render) {
        std::error_code ec;
        std::filesystem::create_directories(*args.render, ec);
        // This test decides, not the error code of the call above: a folder that already exists is
        // fine, while a plain file of that name is refused.
        if (!std::filesystem::is_directory(*args.render, ec)) {
            std::cerr << "lyricsim: --render: cannot make the folder "
                      << content::text::shown_path(*args.render) << "\n";
            return 1;
        }
        render_fonts = fonts::TtfFonts::open(loaded.pack->fonts, error);
        if (render_fonts)
            target = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, *loaded.pack,
                                                *render_fonts, error);
        // Covers both steps. When the fonts do not open, target is never created and error still
        // holds the reason from the fonts.
        if (!target) {
            std::cerr << "lyricsim: --render: " << error << "\n";
            return 2;
        }
    }

    const long last = args.frames.value_or(k_frame_limit);
    while (!sim->ended() && sim->frame() < last) {
        sim->step();
        // Skipped frames are still simulated; they just leave no output. With --every 3 the frames
        // written are 3, 6, 9 and so on, so frame 1 is not among them.
        if (sim->frame() % args.every != 0) continue;
        if (trace) *trace << sim->trace_frame().dump() << "\n";
        if (target) {
            char name[32];
            // Zero padding keeps the files in frame order when sorted by name, up to frame 999999:
            // frame 42 becomes frame_000042.png.
            std::snprintf(name, sizeof name, "frame_%06ld.png", sim->frame());
            target->paint(sim->world().last_drawing());
            // Comes after paint, so a failure raised while painting this frame is reported with
            // this frame's number.
            missing.note(target->renderer(), sim->frame());
            if (!target->save_png(std::filesystem::path(*args.render) / name, error)) {
                std::cerr << "lyricsim: " << error << "\n";
                return 1;
            }
        }
    }
    if (trace) {
        // Flushing first brings a late write error into the stream's state, where the test for
        // standard output can see it. A trace file reports its errors through commit instead.
        trace->flush();
        if (trace == &std::cout && trace->fail()) {
            std::cerr << "lyricsim: cannot write trace to standard output\n";
            return 1;
        }
        if (trace_file && !trace_file->commit(error)) {
            std::cerr << "lyricsim: cannot write trace " << error << "\n";
            return 1;
        }
    }
    if (args.listen) {
        const mixer::VirtualMixerAudio& heard = *sim->listened();
        if (!files::write_file(*args.listen, wav_bytes(heard.output(), heard.format().rate),
                               error)) {
            std::cerr << "lyricsim: cannot write " << error << "\n";
            return 1;
        }
    }
    for (const std::string& line : missing.lines)
        std::cerr << "lyricsim: " << line << "\n";
    // Missing images give status 3 even though the trace, the frames and the sound were written,
    // so a caller does not take the pictures for what the app shows.
    return missing.lines.empty() ? 0 : 3;
}
