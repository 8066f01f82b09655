// The renderer on a surface in memory: frames as pictures, with no window and no display.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/sdl/renderer.h"

struct SDL_Surface;

namespace lirik::sdl {

// The surface as a PNG file's bytes; false, with `error`, when it cannot be encoded.
bool encode_png(SDL_Surface* surface, std::string& bytes, std::string& error);

class SurfaceTarget {
  public:
    // Null, with `error`, when the software renderer cannot start.
    static std::unique_ptr<SurfaceTarget> create(int w, int h, const content::Pack& pack,
                                                 const fonts::TtfFonts& fonts, std::string& error);
    ~SurfaceTarget();
    SurfaceTarget(const SurfaceTarget&) = delete;
    SurfaceTarget& operator=(const SurfaceTarget&) = delete;

    SdlRenderer& renderer() { return *m_renderer; }
    // Paints the frame whatever the last one was.
    void paint(const FrameDrawing& frame);
    SDL_Surface* surface() const { return m_surface; }
    // Written whole or not at all (files::write_file); `error` names the file.
    bool save_png(const std::filesystem::path& file, std::string& error) const;

  private:
    SurfaceTarget() = default;

    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<SdlRenderer> m_renderer;
};

}  // namespace lirik::sdl
