// Lirik in a browser: the page's animation frames drive the app at 30 frames a second, the
// page's visibility holds the frames and the audio together, and the browser's Back is the
// app's Back while the player is open.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/screens.h"
#include "platform/sdl/shell.h"
#include "platform/sdl/window_app.h"
#include "platform/web/page.h"
#include "platform/web/schedule/frame_deadlines.h"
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

    std::unique_ptr<sdl::WindowApp> m_app;
    FrameDeadlines m_deadlines{k_frames_per_second};
    std::unique_ptr<Page> m_page;
    bool m_hidden = false;
    bool m_drawn = false;
    bool m_ended = false;
    // `?frames=N`: the app stops after its Nth frame, to be compared with a golden of that frame.
    std::optional<std::uint64_t> m_frame_limit = Page::number("frames");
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
        m_page->set_audio_running(false);
    } else {
        m_page->set_audio_running(true);
        m_deadlines.restart();
        m_app->shell().resume();
    }
    publish();
}

void WebApp::animation_frame(double now_ms) {
    if (m_hidden || m_ended) return;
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
    if (!shell.step()) {
        // Back on the list closes the app; a page cannot close, so it stops and says so.
        m_ended = true;
        shell.hold();
        m_page->set_audio_running(false);
        m_page->app_ended();
    }
    const World& world = shell.assembly().world();
    m_page->set_player_open(world.screen_name() == core::k_player_screen);
    if (!m_drawn && shell.renderer().frames_presented() > 0 &&
        world.screen_name() != core::k_boot_screen) {
        m_drawn = true;
        m_page->first_frame_drawn();
    }
    publish();
}

void WebApp::publish() {
    sdl::Shell& shell = m_app->shell();
    const World& world = shell.assembly().world();
    const core::Globals& g = shell.assembly().globals();
    std::string selected;
    for (int slot : g.selected_slots())
        selected += (selected.empty() ? "" : ",") + std::to_string(slot);
    char json[512];
    std::snprintf(json, sizeof json,
                  "{\"frame\":%ld,\"screen\":\"%s\",\"clock\":%.4f,\"paused\":%d,\"view_y\":%.2f,"
                  "\"selected\":[%s],\"hidden\":%d,\"covered\":%d,\"restarts\":%ld,"
                  "\"presented\":%ld,\"text_renders\":%ld}",
                  world.frame(), world.screen_name().c_str(), g.waktu, g.paused() ? 1 : 0,
                  world.view().y, selected.c_str(), m_hidden ? 1 : 0,
                  shell.ads().covering() ? 1 : 0, m_deadlines.restarts(),
                  shell.renderer().frames_presented(), shell.renderer().text_renders());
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
