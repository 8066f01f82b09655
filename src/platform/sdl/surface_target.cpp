#include "platform/sdl/surface_target.h"

#include <SDL.h>
#include <SDL_image.h>

namespace lirik::sdl {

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
        return nullptr;
    }
    t->m_renderer = std::make_unique<SdlRenderer>(t->m_sdl, pack, fonts);
    return t;
}

SurfaceTarget::~SurfaceTarget() {
    m_renderer.reset();
    if (m_sdl) SDL_DestroyRenderer(m_sdl);
    if (m_surface) SDL_FreeSurface(m_surface);
}

void SurfaceTarget::paint(const FrameDrawing& frame) {
    m_renderer->invalidate();
    m_renderer->render(frame);
}

bool SurfaceTarget::save_png(const std::filesystem::path& file, std::string& error) const {
    if (IMG_SavePNG(m_surface, file.string().c_str()) != 0) {
        error = file.string() + ": cannot write: " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace lirik::sdl
