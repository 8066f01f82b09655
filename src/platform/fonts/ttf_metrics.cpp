/*
 * Opens the fonts of a pack from memory and answers width and line height questions about them by
 * name. open() builds the whole set or nothing, and the object then owns the faces and the bytes
 * behind them. Widths are measured on first request and kept in a cache per face, which const
 * calls also fill.
 */
#include "platform/fonts/ttf_metrics.h"

#include <SDL_ttf.h>

#include "content/pack_file.h"

namespace lirik::fonts {

namespace {
// Measured text is bounded by the content; the cap only guards against a runaway caller.
constexpr std::size_t k_width_cache_limit = 65536;
}  // namespace

std::unique_ptr<TtfFonts> TtfFonts::open(const std::vector<content::FontDef>& fonts,
                                         std::string& error) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("cannot start the font library: ") + TTF_GetError();
        return nullptr;
    }
    // Each failure below returns nullptr and destroys this object, which closes the faces opened
    // so far.
    std::unique_ptr<TtfFonts> out(new TtfFonts());
    for (const content::FontDef& def : fonts) {
        // Opened as the loader vets it, and read from the descriptor: the face reads its bytes
        // from memory for as long as it lives.
        const content::PackFile file = content::PackFile::open(def.file, def.folder);
        // Held through a pointer so that the string's address stays put when the Face moves into
        // the map; a short string moved by value would take its characters to a new address.
        auto bytes = std::make_unique<std::string>();
        if (!file.ok()) {
            error = def.file.string() + ": cannot open font " + def.name + ": " +
                    (file.problem().empty() ? "missing file" : file.problem());
            return nullptr;
        }
        if (auto p = file.read_all(content::k_max_binary_bytes, *bytes); !p.empty()) {
            error = p;
            return nullptr;
        }
        // The 1 hands the stream to the library to close, but not the bytes it reads from.
        TTF_Font* font = TTF_OpenFontRW(
            SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1, def.point_size);
        if (!font) {
            error = def.file.string() + ": cannot open font " + def.name + ": " + TTF_GetError();
            return nullptr;
        }
        TTF_SetFontHinting(
            font, def.hinting == content::Hinting::none ? TTF_HINTING_NONE : TTF_HINTING_LIGHT);
        Face face;
        face.bytes = std::move(bytes);
        face.font = font;
        face.line_height = TTF_FontLineSkip(font);
        out->m_faces.emplace(def.name, std::move(face));
    }
    return out;
}

// The faces are closed before m_faces is destroyed, so their bytes are still there while they
// close.
TtfFonts::~TtfFonts() {
    for (auto& [name, face] : m_faces)
        TTF_CloseFont(face.font);
}

const TtfFonts::Face* TtfFonts::find(std::string_view font) const {
    auto it = m_faces.find(font);
    return it == m_faces.end() ? nullptr : &it->second;
}

TTF_Font* TtfFonts::face(std::string_view font) const {
    const Face* f = find(font);
    return f ? f->font : nullptr;
}

double TtfFonts::text_width(std::string_view font, std::string_view text) const {
    const Face* f = find(font);
    if (!f || text.empty()) return 0;
    // This copy serves as the cache key and also gives the library the terminating null that a
    // view may lack.
    std::string key(text);
    if (auto it = f->widths.find(key); it != f->widths.end()) return it->second;
    int w = 0, h = 0;
    // A text that cannot be measured counts as width 0, and that answer is cached too.
    if (TTF_SizeUTF8(f->font, key.c_str(), &w, &h) != 0) w = 0;
    if (f->widths.size() >= k_width_cache_limit) f->widths.clear();
    f->widths.emplace(std::move(key), w);
    return w;
}

double TtfFonts::line_height(std::string_view font) const {
    const Face* f = find(font);
    return f ? f->line_height : 0;
}

}  // namespace lirik::fonts
