// The real renderer painting the app's frames on a surface, and the mixer's cost per second
// of audio. Painting is forced every frame here: the worst case, as if nothing were unchanged.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/surface_target.h"
#include "runtime/layout.h"

namespace {

const lirik::mixer::VorbisTrackProbe k_vorbis;

using namespace lirik;
namespace fs = std::filesystem;

struct Rig {
    std::optional<content::Pack> pack;
    std::unique_ptr<headless::Simulator> sim;
    std::unique_ptr<fonts::TtfFonts> fonts;
    std::unique_ptr<sdl::SurfaceTarget> target;
    std::string error;

    bool open(benchmark::State& state, bool tracks) {
        content::LoadResult loaded = tracks ? content::load_pack(LIRIK_CONTENT_DIR, k_vorbis)
                                            : content::load_pack_tables(LIRIK_CONTENT_DIR);
        if (!loaded.pack) {
            state.SkipWithError("no usable content pack");
            return false;
        }
        pack = std::move(loaded.pack);
        headless::SimOptions options;
        options.track_seconds = 600;
        sim = headless::Simulator::create(*pack, options, error);
        fonts = fonts::TtfFonts::open(pack->fonts, error);
        if (sim && fonts)
            target =
                sdl::SurfaceTarget::create(k_layout_width, k_layout_height, *pack, *fonts, error);
        if (!target) state.SkipWithError(error.c_str());
        return target != nullptr;
    }
};

void paint_all(benchmark::State& state, Rig& rig, const std::vector<FrameDrawing>& frames) {
    std::size_t i = 0;
    for (auto _ : state) {
        rig.target->paint(frames[i]);
        i = (i + 1) % frames.size();
    }
    state.counters["ops_per_frame"] = static_cast<double>(frames.front().ops.size());
}

// The player of slot 24: the longest lyric block, group B, mid-song.
void paint_heaviest_player_frame(benchmark::State& state) {
    Rig rig;
    if (!rig.open(state, false)) return;
    rig.sim->open_player(24);
    std::vector<FrameDrawing> frames;
    for (int i = 0; i < k_frames_per_second * 60; ++i) {
        rig.sim->step();
        if (i >= k_frames_per_second * 58) frames.push_back(rig.sim->world().last_drawing());
    }
    paint_all(state, rig, frames);
}
BENCHMARK(paint_heaviest_player_frame)->Unit(benchmark::kMicrosecond);

// The list while a finger drags it: the view moves every frame.
void paint_list_while_dragging(benchmark::State& state) {
    Rig rig;
    if (!rig.open(state, false)) return;
    std::string script = "5 press 425 450\n";
    for (int f = 6; f < 66; ++f)
        script += std::to_string(f) + " move 425 " + std::to_string(450 - (f - 5) * 6) + "\n";
    rig.sim->set_script(headless::parse_script(script, "drag").events);
    std::vector<FrameDrawing> frames;
    for (int f = 1; f < 66; ++f) {
        rig.sim->step();
        if (f > 6) frames.push_back(rig.sim->world().last_drawing());
    }
    paint_all(state, rig, frames);
}
BENCHMARK(paint_list_while_dragging)->Unit(benchmark::kMicrosecond);

// One second of one song through the mixer on the frame clock: 30 frames of decoding and mixing.
void mix_one_second_of_a_song(benchmark::State& state) {
    content::LoadResult loaded = content::load_pack(LIRIK_CONTENT_DIR, k_vorbis);
    if (!loaded.pack) {
        state.SkipWithError("no content pack with tracks");
        return;
    }
    mixer::TrackBank bank(loaded.pack->tracks);
    mixer::OutputFormat format;
    if (auto f = bank.first_format()) format.rate = f->rate;
    mixer::VirtualMixerAudio audio(bank, format, false);
    audio.play("sound10");
    long seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < k_frames_per_second; ++i)
            audio.end_frame();
        if (++seconds % 150 == 0 || !audio.is_playing("sound10")) {
            state.PauseTiming();
            audio.stop_all();
            audio.end_frame();
            audio.play("sound10");
            state.ResumeTiming();
        }
    }
    state.counters["rate"] = format.rate;
}
BENCHMARK(mix_one_second_of_a_song)->Unit(benchmark::kMicrosecond);

// What the resynchroniser asks of the desktop mixer each frame while a song plays: the start
// position of every listed track, in the catalogue's order.
void resync_start_positions_a_frame(benchmark::State& state) {
    content::LoadResult loaded = content::load_pack(LIRIK_CONTENT_DIR, k_vorbis);
    if (!loaded.pack) {
        state.SkipWithError("no content pack with tracks");
        return;
    }
    mixer::TrackBank bank(loaded.pack->tracks);
    mixer::VirtualMixerAudio audio(bank, mixer::OutputFormat{}, false);
    double seconds = 0;
    for (auto _ : state) {
        seconds += 1.0 / k_frames_per_second;
        for (int track = 0; track < catalogue::k_listed_tracks; ++track)
            audio.set_start_position(catalogue::listed_track(track), seconds);
        benchmark::DoNotOptimize(audio);
    }
}
BENCHMARK(resync_start_positions_a_frame);

}  // namespace
