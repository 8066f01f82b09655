// Where the app looks for its pack, in order; the first of them that is there is the one it
// plays (find_pack in app.h).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace lirik::sdl {

// Where the app was built and installed, as the build knows it.
struct PackLayout {
    std::filesystem::path build_app_dir;  // the build tree's folder of the executable
    std::filesystem::path build_pack;     // the pack it plays when run from there
    // The installed pack, relative to the installed executable's folder (../share/lirik/content).
    std::filesystem::path installed_from_exe;
};

// `given` (--content DIR) alone when there is one. Otherwise: a pack beside the executable (an
// app copied next to a pack of its own), the build tree's pack when the executable is the build
// tree's, and the installed pack beside the installed executable, wherever it was installed.
std::vector<std::filesystem::path> pack_places(const std::optional<std::filesystem::path>& given,
                                               const std::filesystem::path& exe_dir,
                                               const PackLayout& layout);
// The same for the running executable.
std::vector<std::filesystem::path> pack_places(const std::optional<std::filesystem::path>& given,
                                               const PackLayout& layout);

}  // namespace lirik::sdl
