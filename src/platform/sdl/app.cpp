#include "platform/sdl/app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <memory>
#include <system_error>

#include "content/check.h"
#include "content/pack.h"
#include "content/text_source.h"
#include "core/globals.h"
#include "core/kinds.h"
#include "core/screens.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/input.h"
#include "platform/sdl/pacer.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/system.h"
#include "presentation/house_ads.h"
#include "runtime/world.h"

namespace fs = std::filesystem;

namespace lirik::sdl {

namespace {

constexpr int k_fps = 30;
constexpr int k_layout_w = 850;
constexpr int k_layout_h = 500;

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

Overlay overlay_of(const presentation::HouseAds& ads) {
    Overlay o;
    if (auto banner = ads.banner_image()) {
        const Rect r = ads.banner_rect();
        o.banner = ImageOp{*banner, 0, r.x, r.y};
    }
    if (ads.interstitial_up())
        o.card = ImageOp{std::string(presentation::HouseAds::k_interstitial_image), 0, 0, 0};
    return o;
}

}  // namespace

std::optional<fs::path> find_pack(const std::vector<fs::path>& where) {
    // A folder that is there but cannot be read is taken too: the loader then says why, and
    // the app never switches packs behind the user's back.
    for (const fs::path& dir : where) {
        std::error_code ec;
        if (fs::status(dir, ec).type() != fs::file_type::not_found) return dir;
    }
    return std::nullopt;
}

int run_app(const fs::path& build_pack) {
    SdlSession session;
    // The pack first: one that cannot be used is refused before any window opens.
    const std::vector<fs::path> where = pack_candidates(build_pack);
    const auto dir = find_pack(where);
    if (!dir) {
        std::string looked;
        for (const fs::path& d : where)
            looked += "\n  " + content::text::shown_path(d);
        fail("no content pack found; looked for" + looked +
             "\nbuild it from the source tree with `cmake --build --preset release`");
        return 3;
    }
    const mixer::VorbisTrackProbe probe;
    content::LoadResult loaded = content::load_pack(*dir, &probe);
    if (loaded.pack) loaded.errors = content::check_pack(*loaded.pack);
    if (!loaded.errors.empty()) {
        for (const content::LoadError& e : loaded.errors)
            fail(e.to_string());
        fail("the content pack at " + content::text::shown_path(*dir) + " cannot be used");
        return 3;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fail(std::string("cannot start the display: ") + SDL_GetError());
        return 1;
    }
    // With no display at all SDL falls back to drivers that show nothing; say so instead of
    // playing to an invisible window.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
        fail("no display to open a window on (start the app from a desktop session)");
        return 1;
    }

    const content::Pack& pack = *loaded.pack;

    std::string error;
    auto fonts = fonts::TtfFonts::open(pack.fonts, error);
    if (!fonts) {
        fail(error + " (the fonts come from the Debian package fonts-dejavu-core)");
        return 1;
    }

    DeviceSystem system;
    Window win;
    win.window =
        SDL_CreateWindow("Lirik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, k_layout_w,
                         k_layout_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win.window) {
        fail(std::string("cannot open the window: ") + SDL_GetError());
        return 1;
    }
    // The software renderer presents through the window's own surface; left to itself SDL
    // would present that surface through GL, loading a software GL stack for nothing.
    if (system.os() == Os::desktop) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win.renderer = SDL_CreateRenderer(win.window, -1, renderer_flags(system.os()));
    if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) {
        fail(std::string("cannot draw in the window: ") + SDL_GetError());
        return 1;
    }
    SDL_RenderSetLogicalSize(win.renderer, k_layout_w, k_layout_h);
    SdlRenderer renderer(win.renderer, pack, *fonts);

    mixer::TrackBank bank(pack.tracks, mixer::read_whole_file);
    mixer::OutputFormat format;
    if (auto first = bank.first_format()) format.rate = first->rate;
    auto audio = DeviceAudio::open(bank, format);

    presentation::HouseAds ads;
    DeviceRandom random;
    core::Globals globals;
    const KindRegistry kinds = core::make_kind_registry();
    World world(Services{*audio, ads, system, random, *fonts, renderer}, kinds,
                core::make_screens(), globals, pack);
    world.start();

    InputPump pump;
    FramePacer pacer(k_fps);
    while (true) {
        InputFrame input = pump.poll(win.renderer);
        if (pump.quit()) break;
        if (pump.take_exposed()) renderer.invalidate();
        if (ads.covering()) {
            // The app waits under the card: no frames, no audio, until it is dismissed.
            audio->hold(true);
            const double lx = input.touch.x * k_layout_w / input.display.w;
            const double ly = input.touch.y * k_layout_h / input.display.h;
            bool back = false;
            for (int key : input.key_releases)
                back = back || key == k_key_back;
            if (back || (input.touch.released && ads.close_button_hit(lx, ly))) ads.dismiss();
        } else {
            audio->hold(false);
            world.run_frame(input);
            if (world.ended() || system.ended()) break;
        }
        renderer.set_overlay(overlay_of(ads));
        renderer.flush();
        pacer.wait();
    }
    return 0;
}

}  // namespace lirik::sdl
