/*
 * Lists the folders to try for the pack, in order of preference, without checking that they exist.
 */
#include "platform/sdl/pack_places.h"

#include <SDL.h>

#include <system_error>

namespace fs = std::filesystem;

namespace lirik::sdl {

std::vector<fs::path> pack_places(const std::optional<fs::path>& given, const fs::path& exe_dir,
                                  const PackLayout& layout) {
    if (given) return {*given};
    std::vector<fs::path> where;
    if (exe_dir.empty()) return {layout.build_pack};
    where.push_back(exe_dir / "content");
    // With an error code, a build folder missing from this machine compares as false instead of
    // throwing.
    std::error_code ec;
    if (!layout.build_app_dir.empty() && fs::equivalent(exe_dir, layout.build_app_dir, ec))
        where.push_back(layout.build_pack);
    where.push_back((exe_dir / layout.installed_from_exe).lexically_normal());
    return where;
}

std::vector<fs::path> pack_places(const std::optional<fs::path>& given, const PackLayout& layout) {
    fs::path exe_dir;
    // On null the folder stays empty, which leaves only the build tree's pack unless one was
    // given.
    if (char* base = SDL_GetBasePath()) {
        exe_dir = base;
        SDL_free(base);
    }
    return pack_places(given, exe_dir, layout);
}

}  // namespace lirik::sdl
