// The app run headless from boot, frame by frame, on simulated backends: what the simulator
// tool, the tests and the benchmarks drive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assembly/assembly.h"
#include "content/pack.h"
#include "core/globals.h"
#include "platform/headless/ads.h"
#include "platform/headless/audio.h"
#include "platform/headless/call_log.h"
#include "platform/headless/renderer.h"
#include "platform/headless/script.h"
#include "platform/headless/system.h"
#include "runtime/kinds.h"
#include "runtime/touch_sequence.h"
#include "runtime/world.h"

namespace lirik::fonts {
class TtfFonts;
}
namespace lirik::mixer {
class TrackBank;
class VirtualMixerAudio;
}  // namespace lirik::mixer

namespace lirik::headless {

struct SimOptions {
    Os os = Os::desktop;
    AdScript ads;
    std::uint64_t seed = 1;
    std::optional<double> track_seconds;  // every track lasts this long
    Size display = k_layout_size;
    bool draw = false;           // the trace lists each frame's draw operations
    bool debug_overlay = false;  // show the clock sampler's debug overlay on the player
    // Also play everything through the real mixer on the frame clock and keep what it mixed.
    bool listen = false;
    // Keep all that it mixed; without, only the last frame's stays (for a tool that streams it).
    bool keep_listened = true;
};

class Simulator {
  public:
    // The app from boot on the given pack. Fails (null, with `error`) only when a font of the
    // pack cannot be opened.
    static std::unique_ptr<Simulator> create(const content::Pack& pack, SimOptions options,
                                             std::string& error);
    ~Simulator();

    void set_script(std::vector<ScriptEvent> events);
    // Runs the next frame with the script's input for it.
    void step();
    void run_frames(long n);
    bool ended() const { return m_app->world().ended(); }

    World& world() { return m_app->world(); }
    const World& world() const { return m_app->world(); }
    core::Globals& globals() { return m_app->globals(); }
    const core::Globals& globals() const { return m_app->globals(); }
    HeadlessAudio& audio() { return m_audio; }
    HeadlessAds& ads() { return m_ads; }
    HeadlessSystem& system() { return m_system; }
    // What the real mixer played, when the simulator listens; null otherwise.
    const mixer::VirtualMixerAudio* listened() const { return m_listener.get(); }
    const std::vector<std::string>& last_calls() const { return m_last_calls; }
    long frame() const { return m_app->world().frame(); }

    // Selects a slot and starts the player screen directly, between frames.
    void open_player(int slot);

    nlohmann::json trace_frame() const;

  private:
    Simulator(const content::Pack& pack, SimOptions options,
              std::unique_ptr<fonts::TtfFonts> fonts);
    InputFrame input_for(long frame);

    const content::Pack& m_pack;
    SimOptions m_options;
    CallLog m_log;
    HeadlessAudio m_audio;
    std::unique_ptr<mixer::TrackBank> m_bank;
    std::unique_ptr<mixer::VirtualMixerAudio> m_listener;
    std::unique_ptr<Audio> m_tee;
    HeadlessAds m_ads;
    HeadlessSystem m_system;
    SeededRandom m_random;
    NullRenderer m_renderer;
    std::unique_ptr<fonts::TtfFonts> m_fonts;
    std::unique_ptr<assembly::Assembly> m_app;

    std::vector<ScriptEvent> m_events;
    std::size_t m_next_event = 0;
    TouchSequence m_touch;
    std::vector<std::string> m_last_calls;
};

}  // namespace lirik::headless
