// Lirik: the song-lyrics player. Everything it needs is in its pack; the command line only asks
// for help, the version, or another pack.
#include <SDL.h>
#include <malloc.h>

#include <filesystem>
#include <optional>
#include <string>

#include "command_line/command_line.h"
#include "platform/sdl/app.h"
#include "platform/sdl/pack_places.h"

int main(int argc, char** argv) {
    lirik::cli::CommandLine cli("lirik", {}, "Lirik, the song-lyrics player.");
    cli.version("lirik " LIRIK_VERSION);
    std::optional<std::string> content;
    cli.text("--content", "DIR", "play the pack in DIR instead of the one the app finds itself",
             content);
    if (const auto status = cli.parse(argc, argv)) return *status;
    // Decoded images and text are large blocks that come and go with the screens: a fixed
    // threshold keeps them mapped on their own, so freeing one returns it to the system instead
    // of leaving a hole in the heap that the next screen's sizes do not fit.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const lirik::sdl::PackLayout layout{LIRIK_BUILD_APP_DIR, LIRIK_CONTENT_DIR,
                                        LIRIK_INSTALLED_PACK};
    std::optional<std::filesystem::path> given;
    if (content) given = *content;
    return lirik::sdl::run_app(lirik::sdl::pack_places(given, layout));
}
