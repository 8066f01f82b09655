// Lirik: the song-lyrics player. Takes no arguments; everything it needs is in its pack.
#include <SDL.h>
#include <malloc.h>

#include "platform/sdl/app.h"

int main(int, char**) {
    // Decoded images and text are large blocks that come and go with the screens: a fixed
    // threshold keeps them mapped on their own, so freeing one returns it to the system instead
    // of leaving a hole in the heap that the next screen's sizes do not fit.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return lirik::sdl::run_app(LIRIK_CONTENT_DIR);
}
