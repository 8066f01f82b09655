#include "platform/web/page.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <deque>
#include <functional>
#include <utility>

// clang-format off
// The page's side lives on Module.lirik: back presses counted by popstate, whether the player's
// history entry is ours, and the audio unlock on the first gesture.
EM_JS(void, lirik_page_install, (), {
    const lirik = Module.lirik = Module.lirik || {};
    lirik.backs = 0;
    lirik.ownEntry = false;
    lirik.ignorePops = 0;
    lirik.audioContext = function() {
        return Module.SDL2 && Module.SDL2.audioContext;
    };
    window.addEventListener(
        "popstate", function() {
            if (lirik.ignorePops > 0) {
                lirik.ignorePops--;
                return;
            }
            if (lirik.ownEntry) {
                lirik.ownEntry = false;
                lirik.backs++;
            }
        });
    // Chrome counts only these as the gesture that may start audio; touchstart is not one.
    const gestures = [ "pointerdown", "pointerup", "touchend", "mousedown", "keydown", "click" ];
    const unlock = function() {
        lirik.touched = true;
        const ctx = lirik.audioContext();
        if (!ctx || document.hidden) return;
        ctx.resume().then(function() {
            for (const g of gestures)
                document.removeEventListener(g, unlock, true);
        });
    };
    for (const g of gestures)
        document.addEventListener(g, unlock, true);
});

EM_JS(int, lirik_page_take_backs, (), {
    const n = Module.lirik.backs;
    Module.lirik.backs = 0;
    return n;
});

EM_JS(void, lirik_page_player_open, (int open), {
    const lirik = Module.lirik;
    if (open && !lirik.ownEntry) {
        history.pushState({lirik : "player"}, document.title);
        lirik.ownEntry = true;
    } else if (!open && lirik.ownEntry) {
        // The app left the player by itself: take our entry back off the history.
        lirik.ownEntry = false;
        lirik.ignorePops++;
        history.back();
    }
});

EM_JS(void, lirik_page_audio_running, (int running), {
    const ctx = Module.lirik.audioContext();
    if (!ctx) return;
    if (running)
        ctx.resume();
    else
        ctx.suspend();
});

EM_JS(void, lirik_page_first_frame, (double frame), {
    if (Module.lirik.firstFrame) return;
    Module.lirik.firstFrame = performance.now();
    Module.lirik.firstFrameNumber = frame;
    if (Module.onFirstFrame) Module.onFirstFrame();
});

EM_JS(void, lirik_page_failed, (), {
    if (Module.onFailed) Module.onFailed();
});

// A message to itself comes back in a task of its own at once, where a timeout would wait at
// least 4 ms once several are nested. Each message runs the next task waiting.
EM_JS(void, lirik_page_next_task, (), {
    const lirik = Module.lirik = Module.lirik || {};
    if (!lirik.channel) {
        lirik.channel = new MessageChannel();
        lirik.channel.port1.onmessage = function() { Module["_lirik_page_run_task"](); };
    }
    lirik.channel.port2.postMessage(0);
});

EM_JS(void, lirik_page_ended, (), {
    Module.lirik.ended = true;
    if (Module.onEnded) Module.onEnded();
});

EM_JS(void, lirik_page_status, (const char* json), { Module.lirik.status = UTF8ToString(json); });

EM_JS(void, lirik_page_sound_note, (int note), {
    if (Module.lirikPage) Module.lirikPage.soundNote(note);
});

EM_JS(void, lirik_page_sung_line, (const char* line), {
    if (Module.lirikPage) Module.lirikPage.sungLine(UTF8ToString(line));
});

EM_JS(int, lirik_page_touched, (), { return Module.lirik.touched ? 1 : 0; });

// The page's script writes the images the list does not draw as they arrive: their file names
// since the last call, a line each, as far as they fit in `out`.
EM_JS(void, lirik_images_landed, (char* out, int size), {
    const s = Module.lirikImages ? Module.lirikImages.take() : "";
    stringToUTF8(s, out, size);
});

// The page's script keeps each track's state: [state, reach, length, rate, generation].
EM_JS(void, lirik_tracks_arrival, (const char* name, double* out), {
    const a = Module.lirikTracks ? Module.lirikTracks.arrival(UTF8ToString(name)) : null;
    const v = a || [ 0, 0, 0, 0, 0 ];
    for (let i = 0; i < 5; ++i)
        HEAPF64[(out >> 3) + i] = v[i];
});

EM_JS(void, lirik_tracks_want, (const char* name), {
    if (Module.lirikTracks) Module.lirikTracks.want(UTF8ToString(name));
});

EM_JS(int, lirik_tracks_first_rate, (), {
    return Module.lirikTracks ? Module.lirikTracks.firstRate() : 0;
});

EM_JS(double, lirik_page_number, (const char* name), {
    const s = new URLSearchParams(location.search).get(UTF8ToString(name));
    const n = s === null || s === "" ? -1 : Number(s);
    return Number.isSafeInteger(n) && n >= 0 ? n : -1;
});

// clang-format on

namespace lirik::web {

std::optional<std::uint64_t> Page::number(const char* name) {
    const double s = lirik_page_number(name);
    if (s < 0) return std::nullopt;
    return static_cast<std::uint64_t>(s);
}

Page::Page(std::function<void(bool hidden)> on_visibility)
    : m_on_visibility(std::move(on_visibility)) {
    lirik_page_install();
    emscripten_set_visibilitychange_callback(this, 1, &Page::visibility_changed);
}

Page::~Page() {
    emscripten_set_visibilitychange_callback(nullptr, 1, nullptr);
}

int Page::visibility_changed(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    auto* page = static_cast<Page*>(self);
    if (page->m_on_visibility) page->m_on_visibility(e->hidden != 0);
    return 0;
}

bool Page::hidden() const {
    EmscriptenVisibilityChangeEvent e{};
    if (emscripten_get_visibility_status(&e) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    return e.hidden != 0;
}

int Page::take_back_presses() {
    return lirik_page_take_backs();
}

void Page::set_player_open(bool open) {
    if (open == m_player_open) return;
    m_player_open = open;
    lirik_page_player_open(open ? 1 : 0);
}

void Page::set_audio_running(bool running) {
    lirik_page_audio_running(running ? 1 : 0);
}

void Page::first_frame_drawn(long frame) {
    lirik_page_first_frame(static_cast<double>(frame));
}

void Page::app_failed() {
    lirik_page_failed();
}

namespace {

std::deque<std::function<void()>>& waiting_tasks() {
    static std::deque<std::function<void()>> tasks;
    return tasks;
}

}  // namespace

void next_task(std::function<void()> task) {
    waiting_tasks().push_back(std::move(task));
    lirik_page_next_task();
}

void Page::app_ended() {
    lirik_page_ended();
}

void Page::publish_status(const char* json) {
    lirik_page_status(json);
}

void Page::set_sound_note(bool waiting, bool failed) {
    const int note = failed ? 2 : waiting ? 1 : 0;
    if (note == m_sound_note) return;
    m_sound_note = note;
    lirik_page_sound_note(note);
}

void Page::set_sung_line(const std::string& line) {
    if (line == m_sung_line) return;
    m_sung_line = line;
    lirik_page_sung_line(line.c_str());
}

bool Page::touched() const {
    return lirik_page_touched() != 0;
}

TrackArrival PageTracks::arrival(std::string_view track) const {
    const std::string name(track);
    double v[5] = {};
    lirik_tracks_arrival(name.c_str(), v);
    TrackArrival a;
    static constexpr TrackArrival::State k_states[] = {
        TrackArrival::State::absent, TrackArrival::State::coming, TrackArrival::State::whole,
        TrackArrival::State::failed};
    const int state = static_cast<int>(v[0]);
    a.state = state >= 0 && state < 4 ? k_states[state] : TrackArrival::State::absent;
    a.reach_seconds = v[1];
    a.length_seconds = v[2];
    a.rate = static_cast<int>(v[3]);
    a.generation = static_cast<long>(v[4]);
    return a;
}

void PageTracks::want(std::string_view track) {
    const std::string name(track);
    lirik_tracks_want(name.c_str());
}

std::vector<std::string> Page::landed_images() {
    std::array<char, 4096> buffer{};
    lirik_images_landed(buffer.data(), static_cast<int>(buffer.size()));
    std::vector<std::string> files;
    std::string_view rest(buffer.data());
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        files.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return files;
}

int PageTracks::first_rate() {
    return lirik_tracks_first_rate();
}

}  // namespace lirik::web

extern "C" EMSCRIPTEN_KEEPALIVE void lirik_page_run_task() {
    auto& tasks = lirik::web::waiting_tasks();
    if (tasks.empty()) return;
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    task();
}
