#include "platform/sdl/app.h"

#include <SDL.h>

#include <clocale>
#include <cstdio>
#include <vector>

#include "content/png_image.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/pacer.h"
#include "platform/sdl/window_app.h"
#include "runtime/layout.h"

namespace fs = std::filesystem;

namespace lirik::sdl {

namespace {

// The app's icon, drawn by artgen beside the pack's images and decoded as they are; a window
// without one is no fault.
void set_icon(SDL_Window* window, const std::optional<content::ImageDef>& def) {
    if (!def) return;
    content::png::Decoded decoded = content::png::decode_image(*def);
    if (!decoded.problem.empty()) {
        std::fprintf(stderr, "lirik: the window has no icon: %s\n", decoded.problem.c_str());
        return;
    }
    content::png::Image& img = decoded.image;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        img.pixels.data(), img.width, img.height, 32, img.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

int run_app(const std::vector<fs::path>& pack_places, AppProbe* probe) {
    // Xlib passes window titles through the C library's character type: in the plain C locale a
    // title with anything beyond ASCII (the dash, a song's own letters) never reaches the window
    // manager. Where C.UTF-8 does not exist this changes nothing.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    WindowOptions options;
    options.packs = pack_places;
    options.sound = [](mixer::TrackBank& bank, mixer::OutputFormat format) {
        auto audio = DeviceAudio::open(bank, format);
        const bool heard = audio->has_device();
        return Sound{std::move(audio), nullptr, heard};
    };
    int status = 0;
    const auto app = WindowApp::open(std::move(options), status);
    if (!app) return status;
    set_icon(app->window(), app->pack().icon);

    if (probe) probe->opened(app->window());

    // Back from minimised or hidden, the frames go on from a new schedule instead of catching up,
    // and the sound from where it waited. A schedule that restarts by itself after a stall puts
    // the sound back on the clock.
    Shell& shell = app->shell();
    const World& world = shell.assembly().world();
    FramePacer pacer(k_frames_per_second);
    shell.frame_begun(pacer.schedule(), true);
    while (true) {
        if (probe) probe->before_frame();
        const long ran = world.frame();
        if (!shell.step()) break;
        if (probe && world.frame() != ran)
            probe->frame_ran({world, shell.assembly().globals(), pacer.schedule().last_due()});
        if (app->wait_while_hidden()) {
            pacer.restart();
            shell.frame_begun(pacer.schedule(), true);
        } else {
            pacer.wait();
            shell.frame_begun(pacer.schedule(), false);
        }
    }
    return 0;
}

}  // namespace lirik::sdl
