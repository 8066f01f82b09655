// The app on a desktop window or a device screen: finds its pack, opens the window, the audio
// and the fonts, and runs the world at 30 frames a second until it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/pack.h"
#include "core/globals.h"
#include "platform/house_ads/house_ads.h"
#include "platform/sdl/renderer.h"
#include "runtime/world.h"

struct SDL_Window;

namespace lirik::sdl {

// What a measuring run sees of the app and does to it between frames (a tool's scripted input,
// a stalled main thread); the app itself runs with none.
class AppProbe {
  public:
    struct Frame {
        const World& world;
        const core::Globals& globals;
        std::int64_t due_ns;  // when the frame was due, on the monotonic clock
        long plays;           // plays the audio was asked for so far
    };
    virtual ~AppProbe() = default;
    virtual void opened(SDL_Window* window) = 0;
    // Before every frame's input is read.
    virtual void before_frame() = 0;
    // After every frame the world ran.
    virtual void frame_ran(const Frame& frame) = 0;
};

// The first of the folders that is there at all, readable or not.
std::optional<std::filesystem::path> find_pack(const std::vector<std::filesystem::path>& where);

// The window's title: the app's name, and the open song's title while the player shows it
// ("Lirik — Payung Kuning"); a row without a singer is its title alone.
std::string window_title(std::string_view screen, const core::Globals& globals,
                         const content::Pack& pack);

// What the renderer shows over the app's frame: the house banner, and the card while it is up.
Overlay overlay_of(const house_ads::HouseAds& ads);

// Runs the app; the pack is looked for beside the executable, then at `build_pack`. Returns the
// process's exit status (3 for a pack that cannot be used); every failure is explained on stderr.
int run_app(const std::filesystem::path& build_pack, AppProbe* probe = nullptr);

}  // namespace lirik::sdl
