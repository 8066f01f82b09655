// Lirik in a browser: the page's animation frames drive the app at 30 frames a second, the
// page's visibility holds the frames and the audio together, the browser's Back (or the page's
// own, where a phone has none) is the app's Back while the player is open, and the sound is fed
// ahead to an output that plays on while the page's thread is busy.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// Where the page's file system holds the pack.
constexpr const char* k_pack_dir = "/content";
// The build ran the checker over the pack's files as it staged them (app/web/CMakeLists.txt).
#ifdef LIRIK_WEB_PACK_CHECKED
constexpr bool k_pack_checked_at_build = true;
#else
constexpr bool k_pack_checked_at_build = false;
#endif
// How long a part of the start, or a paint's decoding and rasterising, may hold the browser's
// thread before it gives it back: a task that short keeps the page answering even on a phone
// four times slower.
constexpr double k_start_slice_ms = 5;
constexpr double k_paint_budget_ms = 6;

// Everything the page keeps alive between animation frames.
class WebApp {
  public:
    // Starts opening the app, a part per task; the frames begin once it is open.
    static void start();

    // One animation frame: runs an app frame when one is due.
    void animation_frame(double now_ms);

  private:
    WebApp() = default;
    void open_parts();
    void opened();
    void visibility(bool hidden);
    void app_frame();
    void publish();
    // The page's side of the sound: the output opened at the first touch, silent voices moved
    // on by the frame, the notes on the page, the sung line for screen readers; the song and
    // its state for the phone.
    void open_audio();
    // The images that arrive after the pack are drawn from their files anew; a strip whose
    // frames come apart, from the file of each frame.
    void await_images();
    void reload_landed_images();
    // The first frame that shows the list, once presented, is told to the page.
    void note_first_frame(bool past_boot);
    // A frame being made over several paints goes on in tasks of its own between the animation
    // frames, so that it shows as soon as it is made.
    void make_more();
    void tell_page();

    PageTracks m_tracks;
    // What the renderer knows each of the page's image files by: an image, or a frame apart.
    std::map<std::string, std::string, std::less<>> m_keys;
    // Owned by the window app.
    mixer::TrackBank* m_bank = nullptr;
    StreamedAudio* m_streamed = nullptr;
    PageSink m_sink{mixer::OutputFormat{}.channels};
    std::unique_ptr<FedVoices> m_audio;
    std::optional<sdl::WindowAppOpening> m_opening;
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
    bool m_making = false;  // a make_more() task is posted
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

WebApp* g_app = nullptr;

EM_BOOL on_animation_frame(double now_ms, void*) {
    g_app->animation_frame(now_ms);
    return EM_TRUE;
}

void WebApp::start() {
    // The page lives on after main returns; the app lives with it.
    auto* web = new WebApp;
    g_app = web;
    sdl::WindowOptions options;
    options.packs = {k_pack_dir};
    // The page asks for the pack after the code, and the window opens meanwhile.
    options.pack_arrived = pack_arrived;
    // The page sizes the canvas, SDL gives it a backing store at device pixels, and the
    // browser paints it on the GPU.
    options.painting = sdl::Painting::gpu;
    // The browser has its own full screen.
    options.full_screen_key = false;
    // `?seed=N`: the simulator's picks with that seed.
    options.random = std::make_unique<PageRandom>(Page::number("seed"), PageRandom::page_pick());
    // The page fetches each track as its song opens: the pack is read without them.
    options.tracks_to_come = true;
    options.sound = [raw = web](mixer::TrackBank& bank, mixer::OutputFormat) {
        raw->m_bank = &bank;
        auto streamed = std::make_unique<StreamedAudio>(raw->m_tracks);
        raw->m_streamed = streamed.get();
        return sdl::Sound{std::make_unique<PageOutput>(), std::move(streamed)};
    };
    // On a touch screen the house card says how a finger closes it.
    options.ads.touch = Page::touch_screen();
    // A screen's first frame decodes its images and rasterises its lines over several
    // animation frames, then shows whole.
    options.paint_budget_ms = k_paint_budget_ms;
    // The page's build ran the checker over these very files: the images are sized from their
    // headers, each decodes once, when first drawn, and the pack is not checked again.
    if (k_pack_checked_at_build) {
        options.images = content::ImageCheck::checked_at_build;
        options.checked_at_build = true;
    }
    // The list's first frame would measure every row's lines in one task.
    options.rows_ahead = true;
    web->m_opening.emplace(std::move(options));
    web->open_parts();
}

// Opens parts of the app for a slice of time, then gives the browser its thread back and goes
// on in the next task; a part that takes longer has its task to itself.
void WebApp::open_parts() {
    const double until = emscripten_get_now() + k_start_slice_ms;
    while (m_opening->step()) {
        if (m_opening->waiting()) {
            after_pack([this] { open_parts(); });
            return;
        }
        if (emscripten_get_now() >= until) {
            next_task([this] { open_parts(); });
            return;
        }
    }
    opened();
}

void WebApp::opened() {
    int status = 0;
    m_app = m_opening->take(status);
    m_opening.reset();
    // After SDL's start, whose own visibility listener would take the place of the page's.
    m_page = std::make_unique<Page>([this](bool hidden) { visibility(hidden); });
    if (!m_app) {
        m_page->app_failed();
        return;
    }
    await_images();
    m_hidden = m_page->hidden();
    if (m_hidden) m_app->shell().hold();
    emscripten_request_animation_frame_loop(&on_animation_frame, nullptr);
}

// Hidden, the app stops where it is: no frames, no sound. Shown again, both go on from the
// same point, the frames on a schedule that starts anew.
void WebApp::visibility(bool hidden) {
    if (hidden == m_hidden || !m_app) return;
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
    if (m_frame_limit && world.frame() >= static_cast<long>(*m_frame_limit)) {
        // The last frame is still shown whole, though its images come after it.
        if (!m_drawn) {
            reload_landed_images();
            m_app->shell().renderer().flush();
            note_first_frame(world.screen_name() != core::k_boot_screen);
        }
        return;
    }
    if (!m_deadlines.due(now_ms)) return;
    // The sound follows the frames' schedule; a schedule that restarts after a stall puts it
    // back on the clock.
    m_app->shell().frame_begun(m_deadlines.schedule(), m_deadlines.new_run());
    m_streamed->set_lateness(m_deadlines.lateness_seconds());
    app_frame();
}

void WebApp::app_frame() {
    sdl::Shell& shell = m_app->shell();
    for (int n = m_page->take_back_presses(); n > 0; --n)
        m_app->release_key(k_key_back);
    for (int n = m_page->take_pause_presses(); n > 0; --n)
        m_app->release_key(k_key_pause);
    open_audio();
    reload_landed_images();
    if (m_audio) m_audio->hold(shell.ads().covering());
    // A stall started the schedule again, the clock lost the stalled time and the output did
    // not; or the clock ran on before the output started: the track goes back on the clock
    // once the frame has run.
    const bool output_plays = !m_audio || m_page->sound_running();
    const bool back_on_clock =
        m_deadlines.restarts() != m_restarts || (m_output_behind && output_plays);
    m_restarts = m_deadlines.restarts();
    m_output_behind = !output_plays;
    // A silent voice keeps the clock's time, frame by frame, so that it sounds from the clock's
    // place; from then on it runs at the output's pace, as on the desktop.
    if (!shell.ads().covering()) m_streamed->advance(1.0 / k_frames_per_second);
    // The first frame that shows the list is the first one that runs on it: the boot screen's
    // last frame presents nothing but the clear colour, though the list takes over at its end.
    const bool past_boot = shell.assembly().world().screen_name() != core::k_boot_screen;
    const bool stepped = shell.step();
    if (stepped && back_on_clock) put_track_back_on_clock(shell.assembly().globals(), *m_streamed);
    if (!stepped) {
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
    note_first_frame(past_boot);
    if (shell.renderer().making() && !m_making) {
        m_making = true;
        next_task([this] { make_more(); });
    }
    publish();
}

void WebApp::make_more() {
    m_making = false;
    sdl::SdlRenderer& renderer = m_app->shell().renderer();
    if (m_hidden || m_ended || !renderer.making()) return;
    renderer.make_more();
    note_first_frame(m_app->shell().assembly().world().screen_name() != core::k_boot_screen);
    if (renderer.making()) {
        m_making = true;
        next_task([this] { make_more(); });
    }
}

void WebApp::note_first_frame(bool past_boot) {
    if (m_drawn || !past_boot || !m_app->shell().renderer().last_presented()) return;
    m_drawn = true;
    m_page->first_frame_drawn(m_app->shell().assembly().world().frame());
}

// The images the page fetches after the pack are never drawn as their stand-ins: a frame that
// draws one waits for it, and asks the page for it at once (the list's backdrop, of which the
// first list frame draws one of seven; the others come after that frame).
void WebApp::await_images() {
    sdl::SdlRenderer& renderer = m_app->shell().renderer();
    // Each of a strip's frames apart is awaited as a key of its own.
    std::map<std::string, std::vector<std::string>, std::less<>> apart;
    for (const auto& [name, file] : Page::frames_apart())
        apart[name].push_back(file);
    for (const content::ImageDef& image : m_app->pack().images) {
        const auto frames = apart.find(image.name);
        std::vector<std::filesystem::path> paths;
        if (frames != apart.end())
            for (const std::string& file : frames->second)
                paths.push_back(image.file.parent_path() / file);
        if (paths.empty() || !renderer.frames_apart(image.name, std::move(paths))) {
            m_keys.emplace(image.file.filename().string(), image.name);
            continue;
        }
        for (std::size_t i = 0; i < frames->second.size(); ++i)
            m_keys.emplace(frames->second[i],
                           sdl::SdlRenderer::frame_key(image.name, static_cast<int>(i)));
    }
    std::set<std::string, std::less<>> keys;
    std::map<std::string, std::string, std::less<>> files;
    for (const std::string& file : Page::images_to_come())
        if (auto it = m_keys.find(file); it != m_keys.end()) {
            keys.insert(it->second);
            files.emplace(it->second, file);
        }
    renderer.await_images(std::move(keys), [files = std::move(files)](const std::string& key) {
        if (auto it = files.find(key); it != files.end()) Page::want_image(it->second);
    });
}

void WebApp::reload_landed_images() {
    for (const std::string& file : Page::landed_images())
        if (auto it = m_keys.find(file); it != m_keys.end())
            m_app->shell().renderer().reload_image(it->second);
}

// Once the output runs: a song that plays until then plays silently with its place kept, and
// starts sounding at that place, rather than sounding into an output that has not started and
// being put back on the clock when it does.
void WebApp::open_audio() {
    if (m_audio || !m_page->touched() || !m_page->sound_running()) return;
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

}  // namespace
}  // namespace lirik::web

int main(int, char**) {
    lirik::web::WebApp::start();
    return 0;
}
