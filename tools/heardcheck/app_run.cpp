// The real app with scripted input: SDL events pushed before the frames the script names, so
// they go through the window's own input; a stall blocks the main thread after its frame, and a
// minimise is the window's own minimise and restore events, the restore pushed by a timer.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "heardcheck.h"
#include "platform/sdl/app.h"

namespace lirik::heardcheck {

namespace {

// Scripted lines become Event records keyed by frame number, and ScriptProbe replays them into the
// running app. Before a frame it turns the matching records into SDL events; after the frame it
// writes a JSON log line and serves any stall. Both steps share the count of frames run, so script
// numbers and log numbers agree, starting at 1. Numeric words of a script line land in args in
// order, a non-numeric one in word.
struct Event {
    std::string type;
    std::vector<double> args;
    std::string word;
};

// Runs on SDL's timer thread, so it does no more than push an event. It reads the window id
// through the pointer when the timer fires, so the probe that owns the id must still exist then.
// Returning 0 makes the timer one-shot.
Uint32 push_restore(Uint32, void* window_id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    e.window.windowID = *static_cast<const Uint32*>(window_id);
    SDL_PushEvent(&e);
    return 0;
}

class ScriptProbe final : public sdl::AppProbe {
  public:
    ScriptProbe(std::multimap<long, Event> events, std::ofstream& log, long frames)
        : m_events(std::move(events)), m_log(log), m_frames(frames) {}

    void opened(SDL_Window* window) override {
        m_window = SDL_GetWindowID(window);
        // SDL_AddTimer, used for minimise, needs the timer subsystem running.
        SDL_InitSubSystem(SDL_INIT_TIMER);
    }

    void before_frame() override {
        const long frame = m_ran + 1;
        // The same number twice means frame_ran has not been called since the last push; returning
        // here keeps the script's events from being sent again.
        if (frame == m_pushed) {
            // No frame ran: the window is held, or the house card covers the app. The card goes
            // with Enter, as a user would close it.
            if (SDL_GetTicks() >= m_held_until && ++m_covered == 5) key(SDLK_RETURN);
            return;
        }
        m_pushed = frame;
        m_covered = 0;
        // A tap's release goes out one frame after its press: a tap at 200 is pressed before frame
        // 200 and released before 201. It precedes this frame's own events, so a tap at 201
        // presses after the earlier release.
        if (m_release_at == frame) mouse(SDL_MOUSEBUTTONUP, m_release_x, m_release_y);
        const auto [from, to] = m_events.equal_range(frame);
        for (auto it = from; it != to; ++it) {
            const Event& e = it->second;
            if (e.type == "tap") {
                mouse(SDL_MOUSEBUTTONDOWN, e.args[0], e.args[1]);
                m_release_at = frame + 1;
                m_release_x = e.args[0];
                m_release_y = e.args[1];
            } else if (e.type == "key") {
                key(e.args[0] == 8 ? SDLK_ESCAPE : SDLK_SPACE);
            } else if (e.type == "scroll" && e.word == "bottom") {
                key(SDLK_END, true);
            } else if (e.type == "minimise") {
                SDL_Event w{};
                w.type = SDL_WINDOWEVENT;
                w.window.event = SDL_WINDOWEVENT_MINIMIZED;
                w.window.windowID = m_window;
                SDL_PushEvent(&w);
                SDL_AddTimer(static_cast<Uint32>(e.args[0]), push_restore, &m_window);
                m_note = "hold";
                // The half second past the restore keeps the held window from counting as covered:
                // with minimise 2000, the calls that lead to Enter are counted from 2500 ms on.
                m_held_until = SDL_GetTicks() + static_cast<Uint32>(e.args[0]) + 500;
            }
        }
    }

    void frame_ran(const Frame& f) override {
        ++m_ran;
        nlohmann::json j;
        j["frame"] = m_ran;
        j["screen"] = f.world.screen_name();
        j["globals"] = {{"waktu", f.globals.waktu}, {"jalan", f.globals.jalan}};
        j["flags"] = f.globals.selected_slots();
        j["due"] = static_cast<double>(f.due_ns) * 1e-9;
        j["screen_frame"] = f.world.screen_frame();
        // Taking the note empties it, so it marks a single line.
        if (!m_note.empty()) j["note"] = std::exchange(m_note, "");
        m_log << j.dump() << '\n';
        if (f.world.screen_name() == "room3") m_was_on_player = true;
        // Leaving room3 counts only once it has been seen, so the screens before it do not end the
        // run.
        const bool done = (m_was_on_player && f.world.screen_name() != "room3") ||
                          (m_frames > 0 && m_ran >= m_frames);
        if (done) {
            SDL_Event q{};
            q.type = SDL_QUIT;
            SDL_PushEvent(&q);
        }
        // m_ran was raised above, so it now equals the number before_frame used for this frame.
        const auto [from, to] = m_events.equal_range(m_ran);
        for (auto it = from; it != to; ++it) {
            if (it->second.type != "stall") continue;
            std::this_thread::sleep_for(
                std::chrono::duration<double, std::milli>(it->second.args[0]));
            // Set after this frame's line was written, so it appears on the next one, the first
            // after the gap, where measure looks for it.
            m_note = "stall";
        }
    }

  private:
    void mouse(Uint32 type, double x, double y) const {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = m_window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(x);
        e.button.y = static_cast<int>(y);
        SDL_PushEvent(&e);
    }

    void key(SDL_Keycode code, bool down_only = false) const {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = m_window;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
        SDL_PushEvent(&e);
        if (down_only) return;
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }

    std::multimap<long, Event> m_events;
    std::ofstream& m_log;
    long m_frames;
    Uint32 m_window = 0;
    long m_ran = 0;
    long m_pushed = 0;
    int m_covered = 0;
    Uint32 m_held_until = 0;
    long m_release_at = -1;
    double m_release_x = 0, m_release_y = 0;
    bool m_was_on_player = false;
    std::string m_note;
};

}  // namespace

int run_app(const Options& o) {
    const std::vector<std::string>& args = o.files;
    const long frames = o.frames;
    std::ifstream in(args[0]);
    if (!in) {
        std::fprintf(stderr, "heardcheck: cannot read %s\n", args[0].c_str());
        return 2;
    }
    std::multimap<long, Event> events;
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        // A comment needs its # in the first column.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        long frame = 0;
        Event e;
        if (!(words >> frame >> e.type)) {
            std::fprintf(stderr, "heardcheck: %s:%d: not FRAME EVENT\n", args[0].c_str(), line_no);
            return 2;
        }
        std::string w;
        while (words >> w) {
            try {
                // "200 tap 120 340" gives frame 200 and args {120, 340}; "bottom" makes stod throw
                // and goes to word instead.
                e.args.push_back(std::stod(w));
            } catch (const std::exception&) {
                e.word = w;
            }
        }
        events.emplace(frame, e);
    }
    std::ofstream log(args[1]);
    if (!log) {
        std::fprintf(stderr, "heardcheck: cannot write %s\n", args[1].c_str());
        return 1;
    }
    // The probe keeps a reference to log, so log is declared first and outlives it.
    ScriptProbe probe(std::move(events), log, frames);
    return sdl::run_app({LIRIK_CONTENT_DIR}, &probe);
}

}  // namespace lirik::heardcheck
