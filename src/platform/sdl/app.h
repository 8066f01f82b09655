// The app on a desktop window or a device's screen: finds its pack, opens the window, and steps
// the shell at 30 frames a second until it ends, holding it while the window is minimised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/globals.h"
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
    };
    virtual ~AppProbe() = default;
    virtual void opened(SDL_Window* window) = 0;
    // Before every step of the shell.
    virtual void before_frame() = 0;
    // After every frame the world ran.
    virtual void frame_ran(const Frame& frame) = 0;
};

// Runs the app on the first of `pack_places` that is there (pack_places.h). Returns the
// process's exit status (3 for a pack that cannot be used); every failure is explained on
// stderr, and in a message box when there is a display to show one on.
int run_app(const std::vector<std::filesystem::path>& pack_places, AppProbe* probe = nullptr);

}  // namespace lirik::sdl
