// Lirik in a browser: the page's animation frames drive the app at 30 frames a second, the
// page's visibility holds the frames and the audio together, and the browser's Back is the
// app's Back while the player is open.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "assembly/assembly.h"
#include "content/check.h"
#include "content/pack.h"
#include "core/screens.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/house_ads/ad_card.h"
#include "platform/house_ads/house_ads.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/app.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/input.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/system.h"
#include "platform/web/page.h"
#include "platform/web/schedule/frame_deadlines.h"
#include "runtime/world.h"

namespace lirik::web {

namespace {

constexpr int k_fps = 30;
constexpr int k_layout_w = 850;
constexpr int k_layout_h = 500;
// Where the page's preloaded file system holds the pack.
constexpr const char* k_pack_dir = "/content";

void fail(const std::string& message) {
    std::fprintf(stderr, "lirik: %s\n", message.c_str());
}

// Everything the page keeps alive between animation frames.
class WebApp {
  public:
    static std::unique_ptr<WebApp> open();
    ~WebApp();

    // One animation frame: runs an app frame when one is due.
    void animation_frame(double now_ms);

  private:
    WebApp() = default;
    void visibility(bool hidden);
    void app_frame();
    void publish();

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<content::Pack> m_pack;
    std::unique_ptr<fonts::TtfFonts> m_fonts;
    std::unique_ptr<sdl::SdlRenderer> m_renderer;
    std::unique_ptr<mixer::TrackBank> m_bank;
    std::unique_ptr<sdl::DeviceAudio> m_audio;
    sdl::DeviceSystem m_system;
    house_ads::HouseAds m_ads;
    // `?seed=N`: the simulator's picks with that seed.
    PageRandom m_random{Page::number("seed")};
    std::unique_ptr<assembly::Assembly> m_app;
    house_ads::AdCard m_card{m_ads};
    sdl::InputPump m_pump;
    FrameDeadlines m_deadlines{k_fps};
    std::unique_ptr<Page> m_page;
    bool m_hidden = false;
    bool m_drawn = false;
    bool m_ended = false;
    // `?frames=N`: the app stops after its Nth frame, to be compared with a golden of that frame.
    std::optional<std::uint64_t> m_frame_limit = Page::number("frames");
};

std::unique_ptr<WebApp> WebApp::open() {
    std::unique_ptr<WebApp> app(new WebApp);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fail(std::string("cannot start the display: ") + SDL_GetError());
        return nullptr;
    }
    const mixer::VorbisTrackProbe probe;
    content::LoadResult loaded = content::load_pack(k_pack_dir, probe);
    if (loaded.pack) loaded.errors = content::check_pack(*loaded.pack);
    if (!loaded.errors.empty()) {
        for (const content::LoadError& e : loaded.errors)
            fail(e.to_string());
        fail(std::string("the content pack at ") + k_pack_dir + " cannot be used");
        return nullptr;
    }
    app->m_pack = std::make_unique<content::Pack>(std::move(*loaded.pack));
    std::string error;
    app->m_fonts = fonts::TtfFonts::open(app->m_pack->fonts, error);
    if (!app->m_fonts) {
        fail(error);
        return nullptr;
    }
    // The page sizes the canvas; SDL gives it a backing store at device pixels.
    app->m_window =
        SDL_CreateWindow("Lirik", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, k_layout_w,
                         k_layout_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!app->m_window) {
        fail(std::string("cannot open the canvas: ") + SDL_GetError());
        return nullptr;
    }
    app->m_sdl = SDL_CreateRenderer(app->m_window, -1, SDL_RENDERER_ACCELERATED);
    if (!app->m_sdl) app->m_sdl = SDL_CreateRenderer(app->m_window, -1, 0);
    if (!app->m_sdl) {
        fail(std::string("cannot draw on the canvas: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RenderSetLogicalSize(app->m_sdl, k_layout_w, k_layout_h);
    app->m_renderer = std::make_unique<sdl::SdlRenderer>(app->m_sdl, *app->m_pack, *app->m_fonts);

    app->m_bank = std::make_unique<mixer::TrackBank>(app->m_pack->tracks, mixer::read_whole_file);
    mixer::OutputFormat format;
    if (auto first = app->m_bank->first_format()) format.rate = first->rate;
    app->m_audio = sdl::DeviceAudio::open(*app->m_bank, format);

    app->m_page =
        std::make_unique<Page>([raw = app.get()](bool hidden) { raw->visibility(hidden); });
    app->m_hidden = app->m_page->hidden();
    app->m_app = std::make_unique<assembly::Assembly>(
        Services{*app->m_audio, app->m_ads, app->m_system, app->m_random, *app->m_fonts,
                 *app->m_renderer},
        *app->m_pack);
    app->m_app->start();
    return app;
}

WebApp::~WebApp() {
    m_app.reset();
    m_renderer.reset();
    m_audio.reset();
    if (m_sdl) SDL_DestroyRenderer(m_sdl);
    if (m_window) SDL_DestroyWindow(m_window);
    if (TTF_WasInit()) TTF_Quit();
    IMG_Quit();
    SDL_Quit();
}

// Hidden, the app stops where it is: no frames, no sound. Shown again, both go on from the
// same point, the frames on a schedule that starts anew.
void WebApp::visibility(bool hidden) {
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    if (hidden) {
        m_audio->hold(true);
        m_page->set_audio_running(false);
    } else {
        m_page->set_audio_running(true);
        m_deadlines.restart();
        m_renderer->invalidate();
    }
    publish();
}

void WebApp::animation_frame(double now_ms) {
    if (m_hidden || m_ended) return;
    if (m_frame_limit && m_app->world().frame() >= static_cast<long>(*m_frame_limit)) return;
    if (!m_deadlines.due(now_ms)) return;
    // The sound follows the frames' schedule; a schedule that restarts after a stall puts it
    // back on the clock.
    m_audio->follow(m_deadlines.schedule(), m_deadlines.new_run());
    app_frame();
}

void WebApp::app_frame() {
    World& world = m_app->world();
    InputFrame input = m_pump.poll(m_sdl);
    for (int n = m_page->take_back_presses(); n > 0; --n)
        input.key_releases.push_back(k_key_back);
    if (m_pump.take_exposed()) m_renderer->invalidate();
    const bool covered = m_card.take(input);
    m_audio->hold(covered);
    if (!covered) {
        world.run_frame(input);
        if (world.ended() || m_system.ended()) {
            // Back on the list closes the app; a page cannot close, so it stops and says so.
            m_ended = true;
            m_audio->hold(true);
            m_page->set_audio_running(false);
            m_page->app_ended();
        }
    }
    m_page->set_player_open(world.screen_name() == core::k_player_screen);
    m_renderer->set_overlay(sdl::overlay_of(m_ads));
    m_renderer->flush();
    if (!m_drawn && m_renderer->frames_presented() > 0 &&
        world.screen_name() != core::k_boot_screen) {
        m_drawn = true;
        m_page->first_frame_drawn();
    }
    publish();
}

void WebApp::publish() {
    const World& world = m_app->world();
    const core::Globals& g = m_app->globals();
    std::string selected;
    for (int slot : g.selected_slots())
        selected += (selected.empty() ? "" : ",") + std::to_string(slot);
    char json[512];
    std::snprintf(json, sizeof json,
                  "{\"frame\":%ld,\"screen\":\"%s\",\"clock\":%.4f,\"paused\":%d,\"view_y\":%.2f,"
                  "\"selected\":[%s],\"hidden\":%d,\"covered\":%d,\"restarts\":%ld,"
                  "\"presented\":%ld,\"text_renders\":%ld}",
                  world.frame(), world.screen_name().c_str(), g.waktu, g.paused() ? 1 : 0,
                  world.view().y, selected.c_str(), m_hidden ? 1 : 0, m_ads.covering() ? 1 : 0,
                  m_deadlines.restarts(), m_renderer->frames_presented(),
                  m_renderer->text_renders());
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
