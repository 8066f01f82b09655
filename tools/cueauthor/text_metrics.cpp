/*
 * Measures text with SDL_ttf and breaks lines by the measured widths. Each object owns one open
 * font, closed in its destructor, while the library is started when needed and left running.
 * Library errors come out as std::runtime_error.
 */
#include "cueauthor/text_metrics.h"

#include <SDL_ttf.h>

#include <sstream>
#include <stdexcept>

namespace cueauthor {

TextMetrics::TextMetrics(const std::filesystem::path& font_file, int point_size) {
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        throw std::runtime_error(std::string("cannot start the font library: ") + TTF_GetError());
    m_font = TTF_OpenFont(font_file.c_str(), point_size);
    if (m_font == nullptr)
        throw std::runtime_error(font_file.string() + ": cannot open font: " + TTF_GetError());
    TTF_SetFontHinting(m_font, TTF_HINTING_LIGHT);
}

TextMetrics::~TextMetrics() {
    TTF_CloseFont(m_font);
}

int TextMetrics::width(const std::string& text) const {
    if (text.empty()) return 0;
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(m_font, text.c_str(), &w, &h) != 0)
        throw std::runtime_error(std::string("cannot measure text: ") + TTF_GetError());
    return w;
}

std::vector<std::string> TextMetrics::wrap(const std::string& text, int wrap) const {
    std::istringstream in(text);
    std::vector<std::string> pieces;
    std::string current;
    for (std::string word; in >> word;) {
        std::string candidate = current;
        if (!candidate.empty()) candidate += ' ';
        candidate += word;
        // The joined text is measured as a whole, its spaces included. An empty current is not
        // pushed, so a too-wide first word leaves no empty piece ahead of it.
        if (!current.empty() && width(candidate) > wrap) {
            pieces.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    // Blank text gives one empty piece, so the result has at least one element.
    if (!current.empty() || pieces.empty()) pieces.push_back(current);
    return pieces;
}

}  // namespace cueauthor
