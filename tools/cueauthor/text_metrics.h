// Widths of text as the player's lyric font lays it out, measured with the real font file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct _TTF_Font;  // NOLINT(bugprone-reserved-identifier): SDL_ttf's own name

namespace cueauthor {

class TextMetrics final {
  public:
    // Light hinting, as the player draws with it; widths depend on it.
    TextMetrics(const std::filesystem::path& font_file, int point_size);
    ~TextMetrics();
    TextMetrics(const TextMetrics&) = delete;
    TextMetrics& operator=(const TextMetrics&) = delete;

    int width(const std::string& text) const;

    // Breaks a line at spaces into pieces no wider than `wrap` (a single too-wide word stays
    // whole).
    std::vector<std::string> wrap(const std::string& text, int wrap) const;

  private:
    _TTF_Font* m_font = nullptr;
};

}  // namespace cueauthor
