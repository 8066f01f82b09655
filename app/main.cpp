// Lirik: the song-lyrics player. Everything it needs is in its pack; `--content DIR` plays the
// pack in DIR instead of the one it finds itself.
#include <SDL.h>
#include <malloc.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/sdl/app.h"
#include "platform/sdl/pack_places.h"

int main(int argc, char** argv) {
    // Decoded images and text are large blocks that come and go with the screens: a fixed
    // threshold keeps them mapped on their own, so freeing one returns it to the system instead
    // of leaving a hole in the heap that the next screen's sizes do not fit.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::optional<std::filesystem::path> content;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--content") content = argv[i + 1];
    const lirik::sdl::PackLayout layout{LIRIK_BUILD_APP_DIR, LIRIK_CONTENT_DIR,
                                        LIRIK_INSTALLED_PACK};
    return lirik::sdl::run_app(lirik::sdl::pack_places(content, layout));
}
