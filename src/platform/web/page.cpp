#include "platform/web/page.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <deque>
#include <functional>
#include <utility>

// clang-format off
// The page's side lives on Module.lirik: back presses counted by popstate and by the page's own
// Back control, and whether the player's history entry is ours. The sound output and the
// phone's services are the page's scripts' (sound.js, phone.js).
EM_JS(void, lirik_page_install, (), {
    const lirik = Module.lirik = Module.lirik || {};
    lirik.backs = 0;
    lirik.ownEntry = false;
    lirik.ignorePops = 0;
    lirik.audioContext = function() {
        return Module.lirikSound && Module.lirikSound.ctx;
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
    // A reload in the player leaves its history entry behind, and the app starts on the list:
    // the first Back would only land on the list's entry of this same page. Go back to that
    // entry now, so that the history is as on a first visit.
    if (history.state && history.state.lirik) {
        lirik.ignorePops++;
        history.back();
        // Should there be no entry to go back to, no popstate comes.
        setTimeout(function() { lirik.ignorePops = 0; }, 1000);
    }
});

EM_JS(int, lirik_page_take_backs, (), {
    const n = Module.lirik.backs;
    Module.lirik.backs = 0;
    return n;
});

EM_JS(void, lirik_page_player_open, (int open), {
    const lirik = Module.lirik;
    if (Module.lirikPhone) Module.lirikPhone.playerOpen(!!open);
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
    if (Module.lirikSound) Module.lirikSound.setRunning(!!running);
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

EM_JS(int, lirik_page_pack_arrived, (), { return Module.lirikPack.arrived ? 1 : 0; });
EM_JS(void, lirik_page_await_pack, (), {
    Module.lirikPack.unpacked.then(function() { Module["_lirik_page_pack_in"](); });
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

EM_JS(int, lirik_page_touched, (), {
    return Module.lirikSound && Module.lirikSound.touched ? 1 : 0;
});

EM_JS(void, lirik_page_playing, (int state), {
    if (Module.lirikPhone) Module.lirikPhone.state([ "none", "playing", "paused" ][state]);
});

EM_JS(void, lirik_page_song, (const char* title, const char* singer), {
    if (Module.lirikPhone) Module.lirikPhone.song(UTF8ToString(title), UTF8ToString(singer));
});

EM_JS(int, lirik_page_take_pauses, (), {
    return Module.lirikPhone ? Module.lirikPhone.takePauses() : 0;
});

EM_JS(int, lirik_page_touch_screen, (), {
    return window.matchMedia && matchMedia("(pointer: coarse)").matches ? 1 : 0;
});

EM_JS(int, lirik_sound_running, (), {
    const ctx = Module.lirikSound && Module.lirikSound.ctx;
    return !ctx || ctx.state === "running" ? 1 : 0;
});

EM_JS(int, lirik_sound_rate, (), {
    return Module.lirikSound ? Module.lirikSound.rate() : 0;
});

EM_JS(void, lirik_sound_feed, (int id, const float* samples, int count, int last), {
    const at = samples >> 2;
    Module.lirikSound.feed(id, HEAPF32.slice(at, at + count), !!last);
});

EM_JS(double, lirik_sound_begin, (int id), { return Module.lirikSound.begin(id); });
EM_JS(void, lirik_sound_stop, (int id), { Module.lirikSound.stop(id); });

EM_JS(void, lirik_sound_quiet, (int on), { Module.lirikSound.setQuiet(!!on); });

EM_JS(double, lirik_sound_heard, (int id), { return Module.lirikSound.heard(id); });
EM_JS(double, lirik_sound_held, (), { return Module.lirikSound.held(); });

// The page's script writes the images the list does not draw as they arrive: their file names
// since the last call, a line each, as far as they fit in `out`.
EM_JS(void, lirik_images_landed, (char* out, int size), {
    const s = Module.lirikImages ? Module.lirikImages.take() : "";
    stringToUTF8(s, out, size);
});

// The images still on their way, a line each, as far as they fit in `out`.
EM_JS(void, lirik_images_to_come, (char* out, int size), {
    const s = Module.lirikImages ? Module.lirikImages.toCome() : "";
    stringToUTF8(s, out, size);
});

// The images whose frames come as files of their own: "image file" a line each, in the order of
// their frames.
EM_JS(void, lirik_images_apart, (char* out, int size), {
    const apart = Module.lirikConfig.apart || {};
    const lines = [];
    for (const image of Object.keys(apart))
        for (const file of apart[image])
            lines.push(image + " " + file);
    stringToUTF8(lines.join("\n"), out, size);
});

EM_JS(void, lirik_images_want, (const char* file), {
    if (Module.lirikImages) Module.lirikImages.want(UTF8ToString(file));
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

// What the page's first script drew for the first random pick (the list's backdrop), or -1.
EM_JS(double, lirik_page_pick, (), {
    const pick = window.lirikStart && window.lirikStart.pick;
    return Number.isInteger(pick) && pick >= 0 && pick <= 0xffffffff ? pick : -1;
});

// clang-format on

namespace lirik::web {

std::optional<std::uint32_t> PageRandom::page_pick() {
    const double pick = lirik_page_pick();
    if (pick < 0) return std::nullopt;
    return static_cast<std::uint32_t>(pick);
}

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

// What runs once the pack is in.
std::function<void()>& pack_task() {
    static std::function<void()> task;
    return task;
}

}  // namespace

void next_task(std::function<void()> task) {
    waiting_tasks().push_back(std::move(task));
    lirik_page_next_task();
}

bool pack_arrived() {
    return lirik_page_pack_arrived() != 0;
}

void after_pack(std::function<void()> fn) {
    pack_task() = std::move(fn);
    lirik_page_await_pack();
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

void Page::set_playing(Playing state) {
    if (state == m_playing) return;
    m_playing = state;
    lirik_page_playing(static_cast<int>(state));
}

void Page::set_song(const std::string& title, const std::string& singer) {
    if (title == m_title && singer == m_singer) return;
    m_title = title;
    m_singer = singer;
    lirik_page_song(title.c_str(), singer.c_str());
}

int Page::take_pause_presses() {
    return lirik_page_take_pauses();
}

bool Page::touch_screen() {
    return lirik_page_touch_screen() != 0;
}

int Page::sound_rate() const {
    return lirik_sound_rate();
}

bool Page::sound_running() const {
    return lirik_sound_running() != 0;
}

void PageSink::feed(int id, const float* samples, int frames, bool last) {
    lirik_sound_feed(id, samples, frames * m_channels, last ? 1 : 0);
}

std::int64_t PageSink::begin(int id) {
    return static_cast<std::int64_t>(lirik_sound_begin(id));
}

void PageSink::stop(int id) {
    lirik_sound_stop(id);
}

void PageSink::set_quiet(bool quiet) {
    lirik_sound_quiet(quiet ? 1 : 0);
}

std::int64_t PageSink::heard(int id) const {
    return static_cast<std::int64_t>(lirik_sound_heard(id));
}

std::int64_t PageSink::held() const {
    return static_cast<std::int64_t>(lirik_sound_held());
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

namespace {

// A line each, as the page's script lists files.
std::vector<std::string> file_lines(const char* text) {
    std::vector<std::string> files;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        files.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return files;
}

}  // namespace

std::vector<std::string> Page::images_to_come() {
    std::array<char, 4096> buffer{};
    lirik_images_to_come(buffer.data(), static_cast<int>(buffer.size()));
    return file_lines(buffer.data());
}

std::vector<std::pair<std::string, std::string>> Page::frames_apart() {
    std::array<char, 4096> buffer{};
    lirik_images_apart(buffer.data(), static_cast<int>(buffer.size()));
    std::vector<std::pair<std::string, std::string>> frames;
    for (const std::string& line : file_lines(buffer.data()))
        if (const std::size_t space = line.find(' '); space != std::string::npos)
            frames.emplace_back(line.substr(0, space), line.substr(space + 1));
    return frames;
}

void Page::want_image(const std::string& file) {
    lirik_images_want(file.c_str());
}

std::vector<std::string> Page::landed_images() {
    std::array<char, 4096> buffer{};
    lirik_images_landed(buffer.data(), static_cast<int>(buffer.size()));
    return file_lines(buffer.data());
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

extern "C" EMSCRIPTEN_KEEPALIVE void lirik_page_pack_in() {
    if (auto task = std::exchange(lirik::web::pack_task(), nullptr)) task();
}
