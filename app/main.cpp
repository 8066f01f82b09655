// Lirik: the song-lyrics player. Everything it needs is in its pack; the command line only asks
// for help or the version.
#include <SDL.h>
#include <malloc.h>

#include "command_line/command_line.h"
#include "platform/sdl/app.h"

int main(int argc, char** argv) {
    lirik::cli::CommandLine cli("lirik", {}, "Lirik, the song-lyrics player.");
    cli.version("lirik " LIRIK_VERSION);
    if (const auto status = cli.parse(argc, argv)) return *status;
    // Decoded images and text are large blocks that come and go with the screens: a fixed
    // threshold keeps them mapped on their own, so freeing one returns it to the system instead
    // of leaving a hole in the heap that the next screen's sizes do not fit.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return lirik::sdl::run_app(LIRIK_CONTENT_DIR);
}
