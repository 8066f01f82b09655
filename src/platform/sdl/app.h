// The app on a desktop window or a device's screen: finds its pack, opens the window, and steps
// the shell at 30 frames a second until it ends, holding it while the window is minimised.
#pragma once

#include <filesystem>
#include <vector>

namespace lirik::sdl {

// Runs the app on the first of `pack_places` that is there (pack_places.h). Returns the
// process's exit status (3 for a pack that cannot be used); every failure is explained on
// stderr, and in a message box when there is a display to show one on.
int run_app(const std::vector<std::filesystem::path>& pack_places);

}  // namespace lirik::sdl
