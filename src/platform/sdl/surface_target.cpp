/*
 * Draws frames into a surface in memory through SDL's software renderer and turns that surface
 * into PNG bytes. create() builds surface, SDL renderer and SdlRenderer in that order, each
 * resting on the one before. encode_png() gives SDL_image a stream whose writes append to a
 * string, and save_png() writes the string out once encoding has succeeded.
 */
#include "platform/sdl/surface_target.h"

#include <SDL.h>
#include <SDL_image.h>

#include "files/output_file.h"

namespace lirik::sdl {

namespace {

// SDL_image's PNG writer into memory.
Sint64 size_cb(SDL_RWops*) {
    // -1 is SDL's answer for a size that is unknown; the stream can only be written forwards.
    return -1;
}
Sint64 seek_cb(SDL_RWops*, Sint64, int) {
    return -1;
}
size_t read_cb(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}
size_t write_cb(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
    out->append(static_cast<const char*>(data), size * count);
    // SDL counts whole objects here, not bytes.
    return count;
}
int close_cb(SDL_RWops* rw) {
    // The stream owns only its SDL_RWops; the string behind it belongs to the caller.
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

std::unique_ptr<SurfaceTarget> SurfaceTarget::create(int w, int h, const content::Pack& pack,
                                                     const fonts::TtfFonts& fonts,
                                                     std::string& error) {
    std::unique_ptr<SurfaceTarget> t(new SurfaceTarget());
    t->m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!t->m_surface) {
        error = std::string("cannot make a surface: ") + SDL_GetError();
        return nullptr;
    }
    t->m_sdl = SDL_CreateSoftwareRenderer(t->m_surface);
    if (!t->m_sdl) {
        error = std::string("cannot start the software renderer: ") + SDL_GetError();
        // Returning drops t, whose destructor frees the surface already made.
        return nullptr;
    }
    t->m_renderer = std::make_unique<SdlRenderer>(t->m_sdl, pack, fonts);
    return t;
}

SurfaceTarget::~SurfaceTarget() {
    // Reset by hand because members are destroyed only after this body, when the SDL renderer it
    // draws with would be gone.
    m_renderer.reset();
    if (m_sdl) SDL_DestroyRenderer(m_sdl);
    if (m_surface) SDL_FreeSurface(m_surface);
}

void SurfaceTarget::paint(const FrameDrawing& frame) {
    m_renderer->invalidate();
    m_renderer->render(frame);
}

bool encode_png(SDL_Surface* surface, std::string& bytes, std::string& error) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    rw->size = size_cb;
    rw->seek = seek_cb;
    rw->read = read_cb;
    rw->write = write_cb;
    rw->close = close_cb;
    // The PNG is appended, so what the string already holds stays in front of it.
    rw->hidden.unknown.data1 = &bytes;
    if (IMG_SavePNG_RW(surface, rw, 1) != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

bool SurfaceTarget::save_png(const std::filesystem::path& file, std::string& error) const {
    std::string bytes;
    if (!encode_png(m_surface, bytes, error)) {
        error = file.string() + ": cannot encode the picture: " + error;
        return false;
    }
    return files::write_file(file, bytes, error);
}

}  // namespace lirik::sdl
