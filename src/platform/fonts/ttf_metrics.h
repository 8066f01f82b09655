// Font metrics measured with the real font files, the same in the window and the simulator.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/pack.h"
#include "runtime/drawing.h"

typedef struct _TTF_Font TTF_Font;

namespace lirik::fonts {

class TtfFonts final : public FontMetrics {
  public:
    // Opens every font of the pack; errors name the font file that failed.
    static std::unique_ptr<TtfFonts> open(const std::vector<content::FontDef>& fonts,
                                          std::string& error);
    ~TtfFonts() override;
    TtfFonts(const TtfFonts&) = delete;
    TtfFonts& operator=(const TtfFonts&) = delete;

    double text_width(std::string_view font, std::string_view text) const override;
    double line_height(std::string_view font) const override;

    // The backend renders with the same opened faces.
    TTF_Font* face(std::string_view font) const;

  private:
    TtfFonts() = default;

    struct Face {
        std::unique_ptr<std::string> bytes;  // the font file, read by the face as it needs
        TTF_Font* font = nullptr;
        double line_height = 0;
        mutable std::unordered_map<std::string, double> widths;
    };
    const Face* find(std::string_view font) const;

    std::map<std::string, Face, std::less<>> m_faces;
};

}  // namespace lirik::fonts
