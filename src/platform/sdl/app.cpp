#include "platform/sdl/app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "assembly/assembly.h"
#include "catalogue/catalogue.h"
#include "content/check.h"
#include "content/pack.h"
#include "content/text_source.h"
#include "core/screens.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/house_ads/ad_card.h"
#include "platform/house_ads/house_ads.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/input.h"
#include "platform/sdl/pacer.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/system.h"

namespace fs = std::filesystem;

namespace lirik::sdl {

namespace {

// Hands the heap's free pages back to the system; glibc keeps them resident otherwise, and
// other C libraries (the browser's) have no such call.
void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

constexpr int k_fps = 30;
constexpr int k_layout_w = 850;
constexpr int k_layout_h = 500;
constexpr std::string_view k_title = "Lirik";

void fail(const std::string& message) {
    std::fprintf(stderr, "lirik: %s\n", message.c_str());
}

// SDL's own state, torn down last.
struct SdlSession {
    bool video = false;
    ~SdlSession() {
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ~Window() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

std::vector<fs::path> pack_candidates(const fs::path& build_pack) {
    std::vector<fs::path> where;
    if (char* base = SDL_GetBasePath()) {
        where.push_back(fs::path(base) / "content");
        SDL_free(base);
    }
    where.push_back(build_pack);
    return where;
}

// Frames change rarely and the layout is small, so a desktop paints in software: without a
// GPU a GL context costs far more than it saves. Devices use their GPU.
Uint32 renderer_flags(Os os) {
    return os == Os::desktop ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
}

// Opens the window and a renderer for it at the layout's size; an explanation when it cannot.
std::optional<std::string> open_window(Window& win, Os os) {
    win.window = SDL_CreateWindow(std::string(k_title).c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, k_layout_w, k_layout_h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win.window) return std::string("cannot open the window: ") + SDL_GetError();
    // The software renderer presents through the window's own surface; left to itself SDL
    // would present that surface through GL, loading a software GL stack for nothing.
    if (os == Os::desktop) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win.renderer = SDL_CreateRenderer(win.window, -1, renderer_flags(os));
    if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) return std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_RenderSetLogicalSize(win.renderer, k_layout_w, k_layout_h);
    return std::nullopt;
}

// Says why there is nowhere to show the app, or nothing when SDL has a real display.
std::optional<std::string> start_display() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return std::string("cannot start the display: ") + SDL_GetError();
    // With no display at all SDL falls back to drivers that show nothing; say so instead of
    // playing to an invisible window.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy")
        return "no display to open a window on (start the app from a desktop session)";
    return std::nullopt;
}

// The pack the app plays, or nothing once every reason it cannot be used has been said.
std::optional<content::Pack> load_app_pack(const fs::path& build_pack) {
    const std::vector<fs::path> where = pack_candidates(build_pack);
    const auto dir = find_pack(where);
    if (!dir) {
        std::string looked;
        for (const fs::path& d : where)
            looked += "\n  " + content::text::shown_path(d);
        fail("no content pack found; looked for" + looked +
             "\nbuild it from the source tree with `cmake --build --preset release`");
        return std::nullopt;
    }
    // What the checker refuses the app refuses too.
    const mixer::VorbisTrackProbe probe;
    content::LoadResult loaded = content::load_pack(*dir, probe);
    if (loaded.pack) loaded.errors = content::check_pack(*loaded.pack);
    if (!loaded.errors.empty()) {
        for (const content::LoadError& e : loaded.errors)
            fail(e.to_string());
        fail("the content pack at " + content::text::shown_path(*dir) + " cannot be used");
        return std::nullopt;
    }
    return std::move(loaded.pack);
}

// The app's icon, drawn by artgen beside the pack's images; a window without one is no fault.
void set_icon(SDL_Window* window, const fs::path& pack_root) {
    SDL_Surface* icon = IMG_Load((pack_root / "icon.png").string().c_str());
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// Full screen at the desktop's own resolution, so nothing changes mode; the layout stays
// letterboxed in it as in any window, and touches keep the same mapping.
void toggle_fullscreen(SDL_Window* window) {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// What the loop drives each frame besides the world.
struct Desktop {
    SDL_Window* window;
    SDL_Renderer* sdl_renderer;
    SdlRenderer& renderer;
    DeviceAudio& audio;
    house_ads::HouseAds& ads;
    DeviceSystem& system;
    AppProbe* probe;
};

// One frame per pass: read the input, let the ad card take it or run the world, show the
// frame with the ads over it, wait for the next frame's time.
void run_loop(Desktop& d, assembly::Assembly& app) {
    World& world = app.world();
    InputPump pump;
    house_ads::AdCard card(d.ads);
    FramePacer pacer(k_fps);
    d.audio.follow(pacer.schedule(), true);
    std::string title(k_title);
    bool held = false;
    std::string screen(world.screen_name());
    while (true) {
        if (d.probe) d.probe->before_frame();
        // Minimised or hidden, no frame runs and the sound waits with the clock; both go on
        // together, the frames on a schedule that starts anew instead of catching up.
        pump.read(d.sdl_renderer);
        if (pump.quit()) break;
        if (pump.held()) {
            held = true;
            d.audio.hold(true);
            SDL_WaitEventTimeout(nullptr, 200);
            continue;
        }
        if (std::exchange(held, false)) {
            pacer.restart();
            d.audio.follow(pacer.schedule(), true);
            d.renderer.invalidate();
        }
        InputFrame input = pump.poll(d.sdl_renderer);
        if (pump.quit()) break;
        if (pump.take_fullscreen_toggle()) toggle_fullscreen(d.window);
        if (pump.take_exposed()) d.renderer.invalidate();
        const bool covered = card.take(input);
        d.audio.hold(covered);
        // The ads as they stand when the frame begins go over it, so the world's own render
        // paints and presents the frame once; flush() paints only a frame the world did not.
        d.renderer.set_overlay(overlay_of(d.ads));
        if (!covered) {
            world.run_frame(input);
            if (d.probe)
                d.probe->frame_ran(
                    {world, app.globals(), pacer.schedule().last_due(), d.audio.plays()});
            if (world.ended() || d.system.ended()) break;
        }
        if (std::string now = window_title(world.screen_name(), app.globals(), app.pack());
            now != title) {
            title = std::move(now);
            SDL_SetWindowTitle(d.window, title.c_str());
        }
        d.renderer.flush();
        // The first paint of a screen lets the last one's images go: the heap's free pages go
        // back to the system with them instead of staying resident.
        if (world.screen_name() != screen) {
            screen = world.screen_name();
            release_free_memory();
        }
        pacer.wait();
        // A frame that starts a new schedule after a stall puts the sound back on the clock.
        d.audio.follow(pacer.schedule());
    }
}

}  // namespace

Overlay overlay_of(const house_ads::HouseAds& ads) {
    Overlay o;
    if (auto banner = ads.banner_image()) {
        const Rect r = ads.banner_rect();
        o.banner = ImageOp{*banner, 0, r.x, r.y};
    }
    if (ads.interstitial_up())
        o.card = ImageOp{std::string(house_ads::HouseAds::k_interstitial_image), 0, 0, 0};
    return o;
}

std::string window_title(std::string_view screen, const core::Globals& globals,
                         const content::Pack& pack) {
    std::string title(k_title);
    if (screen != core::k_player_screen) return title;
    for (int slot : globals.selected_slots()) {
        if (!catalogue::slot_info(slot).listed()) continue;
        std::string_view row = pack.slot(slot).row;
        if (const auto dash = row.find(" - "); dash != std::string_view::npos)
            row.remove_prefix(dash + 3);
        if (!row.empty()) title.append(" \u2014 ").append(row);
        break;
    }
    return title;
}

std::optional<fs::path> find_pack(const std::vector<fs::path>& where) {
    // A folder that is there but cannot be read is taken too: the loader then says why, and
    // the app never switches packs behind the user's back.
    for (const fs::path& dir : where) {
        std::error_code ec;
        if (fs::status(dir, ec).type() != fs::file_type::not_found) return dir;
    }
    return std::nullopt;
}

int run_app(const fs::path& build_pack, AppProbe* probe) {
    // Xlib passes window titles through the C library's character type: in the plain C locale a
    // title with anything beyond ASCII (the dash, a song's own letters) never reaches the window
    // manager. Where C.UTF-8 does not exist this changes nothing.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    SdlSession session;
    // The window opens first and shows while the pack loads, most of the start. A pack that
    // cannot be used is refused (status 3) all the same, and before the display's own problem
    // when there is no display to open a window on.
    if (auto why = start_display()) {
        if (!load_app_pack(build_pack)) return 3;
        fail(*why);
        return 1;
    }
    DeviceSystem system;
    Window win;
    if (auto why = open_window(win, system.os())) {
        fail(*why);
        return 1;
    }
    const std::optional<content::Pack> pack = load_app_pack(build_pack);
    if (!pack) return 3;

    std::string error;
    auto fonts = fonts::TtfFonts::open(pack->fonts, error);
    if (!fonts) {
        fail(error + " (the fonts come from the Debian package fonts-dejavu-core)");
        return 1;
    }

    set_icon(win.window, pack->root);
    SdlRenderer renderer(win.renderer, *pack, *fonts);

    mixer::TrackBank bank(pack->tracks, mixer::read_whole_file);
    mixer::OutputFormat format;
    if (auto first = bank.first_format()) format.rate = first->rate;
    auto audio = DeviceAudio::open(bank, format);

    house_ads::HouseAds ads;
    DeviceRandom random;
    assembly::Assembly app(Services{*audio, ads, system, random, *fonts, renderer}, *pack);
    app.start();

    Desktop desktop{win.window, win.renderer, renderer, *audio, ads, system, probe};
    if (probe) probe->opened(win.window);
    run_loop(desktop, app);
    return 0;
}

}  // namespace lirik::sdl
