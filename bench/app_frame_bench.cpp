// Whole-app frames on the headless backends with the shipped pack: the heaviest player screen
// (a group B song with its word cursor, 56 lines laid out every frame) and the list while dragged.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "content/pack.h"
#include "platform/headless/simulator.h"

namespace {

using namespace lirik;

const content::Pack& shipped_pack() {
    static const content::LoadResult loaded = content::load_pack(LIRIK_CONTENT_DIR);
    if (!loaded.pack) {
        for (const auto& e : loaded.errors)
            std::cerr << e.to_string() << "\n";
        std::abort();
    }
    return *loaded.pack;
}

std::unique_ptr<headless::Simulator> simulator() {
    std::string error;
    headless::SimOptions options;
    options.track_seconds = 1e6;  // the song never ends however long the benchmark runs
    auto sim = headless::Simulator::create(shipped_pack(), options, error);
    if (!sim) {
        std::cerr << error << "\n";
        std::abort();
    }
    return sim;
}

void player_frame_slot_24(benchmark::State& state) {
    auto sim = simulator();
    sim->step();
    sim->open_player(24);
    sim->run_frames(3000);  // mid-song, the cursor well down the block
    for (auto _ : state)
        sim->step();
}
BENCHMARK(player_frame_slot_24);

void list_frame_while_dragging(benchmark::State& state) {
    auto sim = simulator();
    constexpr long k_frames = 2'000'000;
    std::vector<headless::ScriptEvent> events;
    events.push_back({2, headless::ScriptEvent::Type::press, 400, 450, 0, {}, 0, {}});
    for (long f = 3; f < k_frames; ++f) {
        // Up and down the list, 8 pixels a frame, turning every 240 frames.
        const long phase = (f / 240) % 2;
        const double y = phase == 0 ? 450 - 1.5 * static_cast<double>(f % 240)
                                    : 90 + 1.5 * static_cast<double>(f % 240);
        events.push_back({f, headless::ScriptEvent::Type::move, 400, y, 0, {}, 0, {}});
    }
    sim->set_script(std::move(events));
    sim->run_frames(10);
    for (auto _ : state)
        sim->step();
}
BENCHMARK(list_frame_while_dragging);

}  // namespace
