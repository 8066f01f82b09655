// devicecheck: a song on the real audio device, resynchronised as the player does, at a chosen
// buffer size; reports how the device's callback kept time.
//
//   devicecheck [--buffer FRAMES] [--seconds S] [--track NAME] [--busy MS] [--hogs N]
//               [--cycle FRAMES] [--content DIR]
//
// --busy keeps the frame loop's thread working MS of every frame, as a heavy renderer would;
// --hogs adds N threads that spin, so the callback competes for the cores. --cycle replays the
// track more often than the player's 400 frames, for more plays to time. Run it under
// `taskset -c 0,1` for a two-core machine. The device's own underruns are its server's to tell
// (see scripts/device_latency.sh); this reports the callback's side: its gaps, and how long a
// frame's commands reach the output ahead of the lead they are due at.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_line/command_line.h"
#include "content/pack.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/pacer.h"
#include "runtime/layout.h"

using namespace lirik;

namespace {

struct Options {
    int buffer = 0;
    double seconds = 20;
    std::string track = "sound33";
    double busy_ms = 0;
    int hogs = 0;
    long cycle = 400;
    std::string content = LIRIK_CONTENT_DIR;
};

std::optional<int> parse_args(int argc, char** argv, Options& o) {
    cli::CommandLine cli("devicecheck", {},
                         "Plays a song on the real audio device, resynchronised as the player "
                         "does, and reports\nhow the device's callback kept time. Exit status 1 "
                         "without a device, 2 on a usage error,\n3 on a pack it cannot use.");
    cli.whole("--buffer", "FRAMES", "the device's buffer (default 0: the player's own)", o.buffer,
              0, 32768);
    cli.real("--seconds", "S", "how long to play (default 20)", o.seconds, 1, 86400, "seconds");
    cli.text("--track", "NAME", "the track to play (default sound33)", o.track);
    cli.real("--busy", "MS",
             "keep the frame loop busy MS of every frame, as a heavy renderer would", o.busy_ms, 0,
             1000, "milliseconds");
    cli.whole("--hogs", "N", "threads that spin, so the callback competes for the cores", o.hogs, 0,
              256);
    cli.whole("--cycle", "FRAMES", "replay the track every FRAMES frames (default 400)", o.cycle,
              1L, 1'000'000L);
    cli.text("--content", "DIR", "the content pack (default: the build's)", o.content);
    return cli.parse(argc, argv);
}

void spin_for(double ms) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (std::chrono::steady_clock::now() < until) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const std::optional<int> status = parse_args(argc, argv, o)) return *status;
    const mixer::VorbisTrackProbe probe;
    const auto loaded = content::load_pack(o.content, probe);
    if (!loaded.pack) {
        for (const auto& e : loaded.errors)
            std::fprintf(stderr, "devicecheck: %s\n", e.to_string().c_str());
        return 3;
    }
    if (SDL_Init(SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "devicecheck: %s\n", SDL_GetError());
        return 1;
    }
    mixer::TrackBank bank(loaded.pack->tracks);
    const auto first = bank.first_format();
    const mixer::OutputFormat format{first ? first->rate : 44100, 2};
    auto audio = sdl::DeviceAudio::open(bank, format, o.buffer);
    if (!audio->has_device()) return 1;

    std::atomic<bool> stop{false};
    std::vector<std::thread> hogs;
    hogs.reserve(static_cast<std::size_t>(std::max(0, o.hogs)));
    for (int i = 0; i < o.hogs; ++i)
        hogs.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });

    // The player's cycle: the track from the start, then a stop and a replay at the clock's
    // place in frame 200 and every 400 frames (the cycle) after.
    sdl::FramePacer pacer(k_frames_per_second);
    pacer.restart();
    audio->follow(pacer.schedule(), true);
    audio->play(o.track);
    const long frames = static_cast<long>(o.seconds * k_frames_per_second);
    for (long n = 1; n <= frames; ++n) {
        // The stream's start is no part of the figures: a server may take a block of a second or
        // two before it plays at the asked latency.
        if (n == 90) audio->reset_timing();
        if (n >= 200 && (n - 200) % o.cycle == 0) {
            audio->set_start_position(o.track, static_cast<double>(n - 1) / k_frames_per_second);
            audio->stop(o.track);
            audio->play(o.track);
        }
        if (o.busy_ms > 0) spin_for(o.busy_ms);
        audio->end_frame();
        pacer.wait();
        audio->follow(pacer.schedule());
    }
    stop = true;
    for (auto& t : hogs)
        t.join();

    const sdl::DeviceTiming t = audio->timing();
    const mixer::ScheduledAudio::Figures f = audio->figures();
    const double period = static_cast<double>(audio->buffer_frames()) / format.rate;
    std::printf(
        "driver %s, %d Hz, buffer %d frames (%.1f ms): %ld callbacks, worst gap %.1f ms, %ld "
        "more than two buffers apart; lead %.1f ms, %ld commands late (%.1f ms at worst), the "
        "voices put back on the clock %ld times; %ld "
        "frame schedule restarts\n",
        SDL_GetCurrentAudioDriver(), format.rate, audio->buffer_frames(), period * 1e3, t.callbacks,
        t.worst_gap * 1e3, t.late, audio->lead() * 1e3, f.late, f.worst_late * 1e3, f.replaced,
        pacer.schedule().restarts());
    audio.reset();
    SDL_Quit();
    return 0;
}
