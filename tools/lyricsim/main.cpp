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
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly.h"
#include "content/check.h"
#include "content/pack.h"
#include "content/text_source.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/surface_target.h"

namespace {

using namespace lirik;
using namespace lirik::headless;

constexpr long k_frame_limit = 1'000'000;

constexpr const char* k_usage =
    "usage: lyricsim [--script FILE|-] [--frames N] [--trace FILE|-] [--every N] [--draw]\n"
    "                [--platform desktop|android|ios] [--ads ok:N|fail:N|silent] [--seed N]\n"
    "                [--track-seconds S] [--display WxH] [--content DIR] [--debug-overlay]\n"
    "                [--render DIR] [--listen FILE.wav] [--no-check]\n";

// Beyond a day of audio the frame counts of a track leave any real song.
constexpr double k_max_track_seconds = 86400;

struct Args {
    std::optional<std::string> script;
    std::optional<long> frames;
    std::optional<std::string> trace;
    std::optional<std::string> render;  // folder for PNG frames (every Nth with --every)
    std::optional<std::string> listen;  // WAV file of what the real mixer played
    long every = 1;
    bool check = true;  // refuse a pack that the catalogue's figures refuse
    std::string content = LIRIK_CONTENT_DIR;
    SimOptions sim;
};

struct UsageError {
    std::string message;
};

template <typename T>
T number(std::string_view option, std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        throw UsageError{std::string(option) + ": expected a number, got '" + std::string(text) +
                         "'"};
    return value;
}

AdScript parse_ads(std::string_view text) {
    AdScript ads;
    if (text == "silent") {
        ads.outcome = AdScript::Outcome::silent;
        return ads;
    }
    const auto colon = text.find(':');
    const std::string_view mode = text.substr(0, colon);
    if ((mode != "ok" && mode != "fail") || colon == std::string_view::npos)
        throw UsageError{"--ads: expected ok:N, fail:N or silent, got '" + std::string(text) + "'"};
    ads.outcome = mode == "ok" ? AdScript::Outcome::ok : AdScript::Outcome::fail;
    ads.delay = number<int>("--ads", text.substr(colon + 1));
    if (ads.delay < 0) throw UsageError{"--ads: the delay must not be negative"};
    return ads;
}

Size parse_display(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos)
        throw UsageError{"--display: expected WxH, got '" + std::string(text) + "'"};
    const int w = number<int>("--display", text.substr(0, x));
    const int h = number<int>("--display", text.substr(x + 1));
    if (w <= 0 || h <= 0) throw UsageError{"--display: both sides must be positive"};
    if (w > 65536 || h > 65536) throw UsageError{"--display: no side may pass 65536 pixels"};
    return {static_cast<double>(w), static_cast<double>(h)};
}

Args parse_args(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) throw UsageError{std::string(opt) + ": expected a value"};
            return argv[++i];
        };
        if (opt == "--script") {
            a.script = std::string(value());
        } else if (opt == "--frames") {
            a.frames = number<long>(opt, value());
            if (*a.frames < 0) throw UsageError{"--frames: must not be negative"};
        } else if (opt == "--trace") {
            a.trace = std::string(value());
        } else if (opt == "--render") {
            a.render = std::string(value());
        } else if (opt == "--listen") {
            a.listen = std::string(value());
            a.sim.listen = true;
        } else if (opt == "--every") {
            a.every = number<long>(opt, value());
            if (a.every < 1) throw UsageError{"--every: must be at least 1"};
        } else if (opt == "--draw") {
            a.sim.draw = true;
        } else if (opt == "--debug-overlay") {
            a.sim.debug_overlay = true;
        } else if (opt == "--platform") {
            const std::string_view p = value();
            if (p == "desktop")
                a.sim.os = Os::desktop;
            else if (p == "android")
                a.sim.os = Os::android;
            else if (p == "ios")
                a.sim.os = Os::ios;
            else
                throw UsageError{"--platform: expected desktop, android or ios"};
        } else if (opt == "--ads") {
            a.sim.ads = parse_ads(value());
        } else if (opt == "--seed") {
            a.sim.seed = number<std::uint64_t>(opt, value());
        } else if (opt == "--track-seconds") {
            const std::string_view text = value();
            double s = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), s);
            if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(s) ||
                s < 0 || s > k_max_track_seconds)
                throw UsageError{"--track-seconds: expected seconds from 0 to 86400, got " +
                                 content::text::quoted(text)};
            a.sim.track_seconds = s;
        } else if (opt == "--display") {
            a.sim.display = parse_display(value());
        } else if (opt == "--content") {
            a.content = std::string(value());
        } else if (opt == "--no-check") {
            a.check = false;
        } else if (opt == "--help" || opt == "-h") {
            std::cout << k_usage;
            std::exit(0);
        } else {
            throw UsageError{"unknown option '" + std::string(opt) + "'"};
        }
    }
    return a;
}

// 16-bit mono PCM: what any player opens.
bool write_wav(const std::string& path, const std::vector<float>& samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put(36 + data, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out.write("data", 4);
    put(data, 4);
    for (float s : samples) {
        const float clamped = std::clamp(s, -1.0F, 1.0F);
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767))), 2);
    }
    out.close();  // a full disk shows only when the last bytes go out
    return !out.fail();
}

std::optional<std::string> read_all(const std::string& path) {
    if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    try {
        args = parse_args(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "lyricsim: " << e.message << "\n" << k_usage;
        return 2;
    }

    std::vector<ScriptEvent> events;
    if (args.script) {
        const auto text = read_all(*args.script);
        if (!text) {
            std::cerr << "lyricsim: cannot read script " << content::text::shown_path(*args.script)
                      << "\n";
            return 2;
        }
        const KindRegistry kinds = assembly::make_kind_registry();
        ScriptResult parsed = parse_script(
            *text,
            *args.script == "-" ? std::string("<stdin>") : content::text::shown_path(*args.script),
            &kinds);
        if (parsed.error) {
            std::cerr << "lyricsim: " << *parsed.error << "\n";
            return 2;
        }
        events = std::move(parsed.events);
    }

    const mixer::VorbisTrackProbe probe;
    content::LoadResult loaded = content::load_pack(args.content, probe);
    if (loaded.pack && args.check) loaded.errors = content::check_pack(*loaded.pack);
    if (!loaded.errors.empty()) {
        for (const content::LoadError& e : loaded.errors)
            std::cerr << e.to_string() << "\n";
        std::cerr << "lyricsim: the content pack at " << content::text::shown_path(args.content)
                  << " is not valid" << (loaded.pack ? " (--no-check runs it unchecked)" : "")
                  << "\n";
        return 3;
    }

    std::string error;
    auto sim = Simulator::create(*loaded.pack, args.sim, error);
    if (!sim) {
        std::cerr << "lyricsim: " << error << "\n";
        return 3;
    }
    sim->set_script(std::move(events));

    std::ofstream trace_file;
    std::ostream* trace = nullptr;
    if (args.trace) {
        if (*args.trace == "-") {
            trace = &std::cout;
        } else {
            trace_file.open(*args.trace);
            if (!trace_file) {
                std::cerr << "lyricsim: cannot write trace "
                          << content::text::shown_path(*args.trace) << "\n";
                return 2;
            }
            trace = &trace_file;
        }
    }

    // The frames drawn by the app's own renderer, on a surface: no window, no display.
    std::unique_ptr<fonts::TtfFonts> render_fonts;
    std::unique_ptr<sdl::SurfaceTarget> target;
    if (args.render) {
        std::error_code ec;
        std::filesystem::create_directories(*args.render, ec);
        render_fonts = fonts::TtfFonts::open(loaded.pack->fonts, error);
        if (render_fonts)
            target = sdl::SurfaceTarget::create(850, 500, *loaded.pack, *render_fonts, error);
        if (!target) {
            std::cerr << "lyricsim: --render: " << error << "\n";
            return 2;
        }
    }

    const long last = args.frames.value_or(k_frame_limit);
    while (!sim->ended() && sim->frame() < last) {
        sim->step();
        if (sim->frame() % args.every != 0) continue;
        if (trace) *trace << sim->trace_frame().dump() << "\n";
        if (target) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06ld.png", sim->frame());
            target->paint(sim->world().last_drawing());
            if (!target->save_png(std::filesystem::path(*args.render) / name, error)) {
                std::cerr << "lyricsim: " << error << "\n";
                return 2;
            }
        }
    }
    if (trace) {
        trace->flush();
        if (trace_file.is_open()) trace_file.close();
        if (trace->fail()) {
            std::cerr << "lyricsim: cannot write trace "
                      << (trace == &std::cout ? std::string("to standard output")
                                              : content::text::shown_path(*args.trace))
                      << "\n";
            return 1;
        }
    }
    if (args.listen) {
        const mixer::VirtualMixerAudio& heard = *sim->listened();
        if (!write_wav(*args.listen, heard.output(), heard.format().rate)) {
            std::cerr << "lyricsim: cannot write " << content::text::shown_path(*args.listen)
                      << "\n";
            return 1;
        }
    }
    return 0;
}
