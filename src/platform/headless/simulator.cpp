/*
 * Runs the app one frame at a time on simulated backends and reports each frame as JSON. Creation
 * opens the fonts first, then wires the audio, ads, system and random sources into one assembly
 * and starts it. Each step turns the script's events for the coming frame into input, runs the
 * world on it, then empties the shared call log into the frame's list of calls. The trace reads
 * what the last step left behind, so it is taken after a step and before the next one.
 */
#include "platform/headless/simulator.h"

#include <cmath>

#include "core/screens.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/tee_audio.h"
#include "platform/mixer/mixer_audio.h"

namespace lirik::headless {

namespace {

// A track the pack does not list has length 0.
double track_length(const content::Pack& pack, std::string_view name) {
    for (const content::TrackDef& t : pack.tracks)
        if (t.name == name) return t.seconds;
    return 0;
}

// Plain numbers for the trace: the clock's decimals without binary noise.
double tidy(double v) {
    // Six decimals are kept: 0.1 + 0.2, held as 0.30000000000000004, comes out as 0.3.
    return std::round(v * 1e6) / 1e6;
}

}  // namespace

std::unique_ptr<Simulator> Simulator::create(const content::Pack& pack, SimOptions options,
                                             std::string& error) {
    auto fonts = fonts::TtfFonts::open(pack.fonts, error);
    if (!fonts) return nullptr;
    return std::unique_ptr<Simulator>(new Simulator(pack, options, std::move(fonts)));
}

// The log is handed by reference to the audio, ads and system, so their calls land in one list in
// the order they were made. The assembly is built last because its services refer to the other
// members; being declared after them, it is also destroyed before them.
Simulator::Simulator(const content::Pack& pack, SimOptions options,
                     std::unique_ptr<fonts::TtfFonts> fonts)
    : m_pack(pack),
      m_options(options),
      m_audio(m_log,
              [this](std::string_view track) {
                  // Looked up when the audio asks, not here. A length given in the options wins
                  // for every track, even one the pack does not list.
                  return m_options.track_seconds ? *m_options.track_seconds
                                                 : track_length(m_pack, track);
              }),
      m_ads(m_log, options.ads),
      m_system(m_log, options.os),
      m_random(options.seed),
      m_fonts(std::move(fonts)) {
    Audio* audio = &m_audio;
    if (options.listen) {
        m_bank = std::make_unique<mixer::TrackBank>(m_pack.tracks);
        mixer::OutputFormat format;
        format.channels = 1;
        // The output takes the first track's rate; a bank with no first format leaves the mixer's
        // default rate.
        if (auto first = m_bank->first_format()) format.rate = first->rate;
        m_listener =
            std::make_unique<mixer::VirtualMixerAudio>(*m_bank, format, options.keep_listened);
        // The simulated audio goes first because the tee answers questions from its first backend;
        // the mixer cannot change what the app sees.
        m_tee = std::make_unique<TeeAudio>(m_audio, *m_listener);
        audio = m_tee.get();
    }
    Services services{*audio, m_ads, m_system, m_random, *m_fonts, m_renderer};
    assembly::ScreenOptions screen_options;
    screen_options.debug_overlay = options.debug_overlay;
    m_app = std::make_unique<assembly::Assembly>(services, m_pack, screen_options);
    m_app->start();
    // Calls made while starting are dropped, so the first step lists only its own.
    m_log.take();
}

// Defined here, where the types the header only declares are complete, as their unique_ptr members
// need.
Simulator::~Simulator() = default;

// Events must be ordered by frame, since the cursor only moves forward. A touch already down stays
// down across a change of script.
void Simulator::set_script(std::vector<ScriptEvent> events) {
    m_events = std::move(events);
    m_next_event = 0;
}

InputFrame Simulator::input_for(long frame) {
    InputFrame input;
    input.display = m_options.display;
    // Events for frames already run are skipped without effect: with a script set after frame 10,
    // an event at frame 5 is lost and the next input is for 11.
    while (m_next_event < m_events.size() && m_events[m_next_event].frame < frame)
        ++m_next_event;
    for (; m_next_event < m_events.size() && m_events[m_next_event].frame == frame;
         ++m_next_event) {
        const ScriptEvent& ev = m_events[m_next_event];
        switch (ev.type) {
            case ScriptEvent::Type::press:
                m_touch.press(ev.x, ev.y);
                break;
            case ScriptEvent::Type::move:
                m_touch.move(ev.x, ev.y);
                break;
            case ScriptEvent::Type::release:
                m_touch.lift(ev.x, ev.y);
                break;
            case ScriptEvent::Type::key:
                input.key_releases.push_back(ev.key);
                break;
            case ScriptEvent::Type::spawn:
                // Acts on the world at once, before the frame runs, whereas touches, keys and
                // scrolls wait in the input.
                world().spawn(ev.kind);
                break;
            case ScriptEvent::Type::scroll:
                input.scrolls.push_back(ev.scroll);
                m_touch.scroll();
                break;
        }
    }
    // As the desktop's input does: a lift in the frame of its press, or a press in the frame
    // of a lift, comes a frame later.
    input.touch = m_touch.take();
    return input;
}

void Simulator::step() {
    // The world's counter names the last frame run, so the script is asked for the one after it.
    const InputFrame input = input_for(world().frame() + 1);
    world().run_frame(input);
    m_last_calls = m_log.take();
}

void Simulator::run_frames(long n) {
    // Checked before each step, so an app that ends stops the run early and one already ended runs
    // nothing.
    for (long i = 0; i < n && !ended(); ++i)
        step();
}

void Simulator::open_player(int slot) {
    globals().flag(slot) = 1;
    world().enter_screen(core::k_player_screen);
    // Calls made by entering the screen are dropped too, so the next step does not report them as
    // its own.
    m_log.take();
}

namespace {

// Writes into the object it was given, which must outlive it; a name written twice keeps the last
// value.
class JsonVars final : public VarSink {
  public:
    explicit JsonVars(nlohmann::json& out) : m_out(out) {}
    void var(std::string_view name, double value) override {
        m_out[std::string(name)] = tidy(value);
    }

  private:
    nlohmann::json& m_out;
};

}  // namespace

nlohmann::json Simulator::trace_frame() const {
    using nlohmann::json;
    const World& w = world();
    json j;
    j["frame"] = w.frame();
    j["screen"] = w.last_frame_screen();
    // Present only when the frame changed screen.
    if (w.last_change()) j["changed_to"] = *w.last_change();
    j["screen_frame"] = w.last_frame_screen_frame();
    j["globals"] = {{"waktu", tidy(globals().waktu)},
                    {"jalan", tidy(globals().jalan)},
                    {"gerak", tidy(globals().gerak)},
                    {"panjang", tidy(globals().panjang)},
                    {"interLoading", tidy(globals().interLoading)}};
    j["flags"] = globals().selected_slots();
    const View& v = w.view();
    j["view"] = {{"x", tidy(v.x)}, {"y", tidy(v.y)}, {"w", tidy(v.w)}, {"h", tidy(v.h)}};

    json entities = json::array();
    for (const auto& e : w.entities()) {
        json je = {{"kind", e->kind()}, {"x", tidy(e->x)}, {"y", tidy(e->y)}};
        if (e->slot()) je["slot"] = *e->slot();
        // Both timers are listed as soon as one is running: 0 and 12 give [0, 12], while two at
        // zero leave the key out.
        if (e->timer(0) > 0 || e->timer(1) > 0) je["timers"] = {e->timer(0), e->timer(1)};
        json vars = json::object();
        JsonVars sink(vars);
        e->write_vars(sink);
        if (!vars.empty()) je["vars"] = std::move(vars);
        entities.push_back(std::move(je));
    }
    j["entities"] = std::move(entities);
    j["audio"] = {{"playing", m_audio.playing()}, {"paused", m_audio.paused()}};
    j["calls"] = m_last_calls;

    if (m_options.draw) {
        json draw = json::array();
        for (const DrawOp& op : w.last_drawing().ops) {
            if (const auto* t = std::get_if<TextOp>(&op.what)) {
                draw.push_back({{"text", t->text},
                                {"x", tidy(t->x)},
                                {"y", tidy(t->y)},
                                {"font", t->font},
                                {"colour", t->colour},
                                {"halign", to_string(t->halign)},
                                {"valign", to_string(t->valign)},
                                {"by", op.by}});
            } else {
                // Anything that is not text must be an image here; a further kind of operation
                // would make this throw.
                const auto& i = std::get<ImageOp>(op.what);
                draw.push_back({{"image", i.image},
                                {"frame", i.frame},
                                {"x", tidy(i.x)},
                                {"y", tidy(i.y)},
                                {"by", op.by}});
            }
        }
        j["draw"] = std::move(draw);
    }
    return j;
}

}  // namespace lirik::headless
