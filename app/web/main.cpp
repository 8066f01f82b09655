// Lirik in a browser: the page's animation frames drive the app at 30 frames a second, the
// page's visibility holds the frames and the audio together, the browser's Back (or the page's
// own, where a phone has none) is the app's Back while the player is open, and the sound is fed
// ahead to an output that plays on while the page's thread is busy.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "core/screens.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/sdl/shell.h"
#include "platform/sdl/window_app.h"
#include "platform/web/aloud/song_names.h"
#include "platform/web/aloud/sung_line.h"
#include "platform/web/output/fed_voices.h"
#include "platform/web/page.h"
#include "platform/web/resync/after_stall.h"
#include "platform/web/schedule/frame_deadlines.h"
#include "platform/web/streaming/streamed_audio.h"
#include "runtime/input.h"
#include "runtime/layout.h"
#include "runtime/world.h"

namespace lirik::web {

namespace {

// Where the page's preloaded file system holds the pack.
constexpr const char* k_pack_dir = "/content";

// Everything the page keeps alive between animation frames.
class WebApp {
  public:
    static std::unique_ptr<WebApp> open();

    // One animation frame: runs an app frame when one is due.
    void animation_frame(double now_ms);

  private:
    WebApp() = default;
    void visibility(bool hidden);
    void app_frame();
    void publish();
    // The page's side of the sound: the output opened at the first touch, silent voices moved
    // on by the frame, the notes on the page, the sung line for screen readers; the song and
    // its state for the phone.
    void open_audio();
    void tell_page();

    PageTracks m_tracks;
    // Owned by the window app.
    mixer::TrackBank* m_bank = nullptr;
    StreamedAudio* m_streamed = nullptr;
    PageSink m_sink{mixer::OutputFormat{}.channels};
    std::unique_ptr<FedVoices> m_audio;
    std::unique_ptr<sdl::WindowApp> m_app;
    FrameDeadlines m_deadlines{k_frames_per_second};
    std::unique_ptr<Page> m_page;
    long m_restarts = 0;
    // Shown again, the frames wait this long at most for the sound output to run again, so that
    // the clock does not run ahead of a sound that has not started yet.
    static constexpr double k_output_wait_ms = 1000;
    double m_shown_at_ms = -1;
    // Frames ran while the output was not yet playing (it starts a moment after the first
    // touch): once it plays, the track goes back on the clock.
    bool m_output_behind = false;
    bool m_hidden = false;
    bool m_drawn = false;
    bool m_ended = false;
    // `?frames=N`: the app stops after its Nth frame, to be compared with a golden of that frame.
    std::optional<std::uint64_t> m_frame_limit = Page::number("frames");
};

// What the shell holds while the card covers the app: the page holds its own output (the
// voices fed to the worklet, opened at the first touch), so nothing here.
class PageOutput final : public mixer::Voices {
  public:
    void play(std::string_view) override {}
    void stop(std::string_view) override {}
    void stop_all() override {}
    void pause_all() override {}
    void resume_all() override {}
    bool is_playing(std::string_view) const override { return false; }
    void set_start_position(std::string_view, double) override {}
    double start_position(std::string_view) const override { return 0; }
    std::vector<double> positions(std::string_view) const override { return {}; }
};

std::unique_ptr<WebApp> WebApp::open() {
    std::unique_ptr<WebApp> web(new WebApp);
    sdl::WindowOptions options;
    options.packs = {k_pack_dir};
    // The page sizes the canvas, SDL gives it a backing store at device pixels, and the
    // browser paints it on the GPU.
    options.painting = sdl::Painting::gpu;
    // The browser has its own full screen.
    options.full_screen_key = false;
    // `?seed=N`: the simulator's picks with that seed.
    options.random = std::make_unique<PageRandom>(Page::number("seed"));
    // The page fetches each track as its song opens: the pack is read without them.
    options.tracks_to_come = true;
    options.sound = [raw = web.get()](mixer::TrackBank& bank, mixer::OutputFormat) {
        raw->m_bank = &bank;
        auto streamed = std::make_unique<StreamedAudio>(raw->m_tracks);
        raw->m_streamed = streamed.get();
        return sdl::Sound{std::make_unique<PageOutput>(), std::move(streamed)};
    };
    // On a touch screen the house card says how a finger closes it.
    options.ads.touch = Page::touch_screen();
    int status = 0;
    web->m_app = sdl::WindowApp::open(std::move(options), status);
    if (!web->m_app) return nullptr;
    web->m_page =
        std::make_unique<Page>([raw = web.get()](bool hidden) { raw->visibility(hidden); });
    web->m_hidden = web->m_page->hidden();
    return web;
}

// Hidden, the app stops where it is: no frames, no sound. Shown again, both go on from the
// same point, the frames on a schedule that starts anew.
void WebApp::visibility(bool hidden) {
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    if (hidden) {
        m_app->shell().hold();
        if (m_audio) m_audio->hold(true);
        m_page->set_audio_running(false);
    } else {
        m_page->set_audio_running(true);
        m_deadlines.restart();
        m_app->shell().resume();
        m_shown_at_ms = emscripten_get_now();
    }
    tell_page();
    publish();
}

void WebApp::animation_frame(double now_ms) {
    if (m_hidden || m_ended) return;
    // Between the app's frames too: the output never waits for one.
    if (m_audio) m_audio->feed();
    if (m_shown_at_ms >= 0) {
        if (m_audio && !m_page->sound_running() && now_ms - m_shown_at_ms < k_output_wait_ms)
            return;
        m_shown_at_ms = -1;
        m_deadlines.restart();
    }
    const World& world = m_app->shell().assembly().world();
    if (m_frame_limit && world.frame() >= static_cast<long>(*m_frame_limit)) return;
    if (!m_deadlines.due(now_ms)) return;
    // The sound follows the frames' schedule; a schedule that restarts after a stall puts it
    // back on the clock.
    m_app->shell().frame_begun(m_deadlines.schedule(), m_deadlines.new_run());
    app_frame();
}

void WebApp::app_frame() {
    sdl::Shell& shell = m_app->shell();
    for (int n = m_page->take_back_presses(); n > 0; --n)
        m_app->release_key(k_key_back);
    for (int n = m_page->take_pause_presses(); n > 0; --n)
        m_app->release_key(k_key_pause);
    open_audio();
    if (m_audio) m_audio->hold(shell.ads().covering());
    // A stall started the schedule again, the clock lost the stalled time and the output did
    // not; or the clock ran on before the output started: the track goes back on the clock
    // before the frame runs.
    const bool output_plays = !m_audio || m_page->sound_running();
    if (m_deadlines.restarts() != m_restarts || (m_output_behind && output_plays)) {
        m_restarts = m_deadlines.restarts();
        put_track_back_on_clock(shell.assembly().globals(), *m_streamed);
    }
    m_output_behind = !output_plays;
    // A silent voice keeps the clock's time, frame by frame, so that it sounds from the clock's
    // place; from then on it runs at the output's pace, as on the desktop.
    if (!shell.ads().covering()) m_streamed->advance(1.0 / k_frames_per_second);
    if (!shell.step()) {
        // Back on the list closes the app; a page cannot close, so it stops and says so.
        m_ended = true;
        shell.hold();
        if (m_audio) m_audio->hold(true);
        m_page->set_audio_running(false);
        m_page->set_playing(Page::Playing::none);
        m_page->app_ended();
    }
    const World& world = shell.assembly().world();
    m_page->set_player_open(world.screen_name() == core::k_player_screen);
    tell_page();
    if (!m_drawn && shell.renderer().frames_presented() > 0 &&
        world.screen_name() != core::k_boot_screen) {
        m_drawn = true;
        m_page->first_frame_drawn();
    }
    publish();
}

void WebApp::open_audio() {
    if (m_audio || !m_page->touched()) return;
    const int rate = m_page->sound_rate();
    if (rate <= 0) return;
    mixer::OutputFormat format;
    format.rate = rate;
    m_audio = std::make_unique<FedVoices>(*m_bank, format, m_sink);
    m_streamed->attach(*m_audio);
}

void WebApp::tell_page() {
    const World& world = m_app->shell().assembly().world();
    const core::Globals& g = m_app->shell().assembly().globals();
    const bool player = world.screen_name() == core::k_player_screen;
    const bool waiting = player && !m_streamed->silent_tracks().empty();
    m_page->set_sound_note(waiting, waiting && m_streamed->any_failed());
    m_page->set_sung_line(player ? sung_line(world.last_drawing()) : std::string());
    SongNames song;
    for (int slot : g.selected_slots()) {
        if (!player || !catalogue::slot_info(slot).listed()) continue;
        song = song_names(m_app->pack().slot(slot).row);
        break;
    }
    m_page->set_song(song.title, song.singer);
    using Playing = Page::Playing;
    m_page->set_playing(!player || m_ended || m_hidden ? Playing::none
                        : g.paused()                   ? Playing::paused
                                                       : Playing::playing);
}

void WebApp::publish() {
    sdl::Shell& shell = m_app->shell();
    const World& world = shell.assembly().world();
    const core::Globals& g = shell.assembly().globals();
    std::string selected;
    for (int slot : g.selected_slots())
        selected += (selected.empty() ? "" : ",") + std::to_string(slot);
    // Where the newest voice of the song open stands in its track (-1: none sounds).
    double sound = -1;
    for (int slot : g.selected_slots()) {
        if (!catalogue::valid_slot(slot) || !m_audio) break;
        const std::string_view track = catalogue::slot_info(slot).track;
        const auto at = m_audio->positions(track);
        const int rate = m_tracks.arrival(track).rate;
        if (!at.empty() && rate > 0) sound = at.back() / rate;
    }
    char json[640];
    std::snprintf(json, sizeof json,
                  "{\"frame\":%ld,\"screen\":\"%s\",\"clock\":%.4f,\"paused\":%d,\"view_y\":%.2f,"
                  "\"selected\":[%s],\"hidden\":%d,\"covered\":%d,\"restarts\":%ld,"
                  "\"presented\":%ld,\"text_renders\":%ld,\"sound\":%.4f,\"silent\":%d}",
                  world.frame(), world.screen_name().c_str(), g.waktu, g.paused() ? 1 : 0,
                  world.view().y, selected.c_str(), m_hidden ? 1 : 0,
                  shell.ads().covering() ? 1 : 0, m_deadlines.restarts(),
                  shell.renderer().frames_presented(), shell.renderer().text_renders(), sound,
                  static_cast<int>(m_streamed->silent_tracks().size()));
    m_page->publish_status(json);
}

WebApp* g_app = nullptr;

EM_BOOL on_animation_frame(double now_ms, void*) {
    g_app->animation_frame(now_ms);
    return EM_TRUE;
}

}  // namespace
}  // namespace lirik::web

int main(int, char**) {
    // The page lives on after main returns; the app lives with it.
    auto app = lirik::web::WebApp::open();
    if (!app) return 1;
    lirik::web::g_app = app.release();
    emscripten_request_animation_frame_loop(&lirik::web::on_animation_frame, nullptr);
    return 0;
}
