// Lirik: the song-lyrics player. Takes no arguments; everything it needs is in its pack.
#include <SDL.h>

#include "platform/sdl/app.h"

int main(int, char**) {
    return lirik::sdl::run_app(LIRIK_CONTENT_DIR);
}
