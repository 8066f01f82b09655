// The app on a desktop window or a device's screen: finds its pack, opens the window, and steps
// the shell at 30 frames a second until it ends, holding it while the window is minimised.
#pragma once

#include <filesystem>

namespace lirik::sdl {

// Runs the app; the pack is looked for beside the executable, then at `build_pack`. Returns the
// process's exit status (3 for a pack that cannot be used); every failure is explained on stderr.
int run_app(const std::filesystem::path& build_pack);

}  // namespace lirik::sdl
