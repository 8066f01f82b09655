#include "platform/sdl/app.h"

#include <SDL.h>
#include <SDL_image.h>

#include <clocale>
#include <vector>

#include "platform/sdl/pacer.h"
#include "platform/sdl/window_app.h"
#include "runtime/layout.h"

namespace fs = std::filesystem;

namespace lirik::sdl {

namespace {

std::vector<fs::path> pack_candidates(const fs::path& build_pack) {
    std::vector<fs::path> where;
    if (char* base = SDL_GetBasePath()) {
        where.push_back(fs::path(base) / "content");
        SDL_free(base);
    }
    where.push_back(build_pack);
    return where;
}

// The app's icon, drawn by artgen beside the pack's images; a window without one is no fault.
void set_icon(SDL_Window* window, const fs::path& pack_root) {
    SDL_Surface* icon = IMG_Load((pack_root / "icon.png").string().c_str());
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

int run_app(const fs::path& build_pack) {
    // Xlib passes window titles through the C library's character type: in the plain C locale a
    // title with anything beyond ASCII (the dash, a song's own letters) never reaches the window
    // manager. Where C.UTF-8 does not exist this changes nothing.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    WindowOptions options;
    options.packs = pack_candidates(build_pack);
    int status = 0;
    const auto app = WindowApp::open(std::move(options), status);
    if (!app) return status;
    set_icon(app->window(), app->pack().root);

    // Back from minimised or hidden, the frames go on from a new schedule instead of catching up.
    FramePacer pacer(k_frames_per_second);
    while (app->shell().step()) {
        if (app->wait_while_hidden())
            pacer.restart();
        else
            pacer.wait();
    }
    return 0;
}

}  // namespace lirik::sdl
