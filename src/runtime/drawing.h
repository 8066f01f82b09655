// The shared drawing state, the draw operations a frame produces, and the backends that
// measure and paint them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/geometry.h"

namespace lirik {

enum class HAlign { left, centre, right };
enum class VAlign { top, middle, bottom };

std::string_view to_string(HAlign h);
std::string_view to_string(VAlign v);

inline constexpr std::uint32_t k_black = 0;
inline constexpr std::uint32_t k_white = 16777215;

// One state shared by every draw handler; what a handler sets stays set, across frames and
// screens, until a handler sets it again.
struct DrawState {
    std::string font = "font0";
    std::uint32_t colour = k_black;
    HAlign halign = HAlign::left;
    VAlign valign = VAlign::top;
};

// One laid-out line of text. (x, y) is the alignment point on the line's top edge; left is the
// line's left edge once aligned.
struct TextOp {
    std::string text;
    double x = 0, y = 0;
    double left = 0;
    double width = 0;
    std::string font;
    std::uint32_t colour = k_black;
    HAlign halign = HAlign::left;
    VAlign valign = VAlign::top;
};

// An image frame drawn with its origin at (x, y).
struct ImageOp {
    std::string image;
    int frame = 0;
    double x = 0, y = 0;
};

struct DrawOp {
    std::variant<TextOp, ImageOp> what;
    std::string by;  // kind of the entity whose handler drew it
};

// Everything one frame paints, in screen coordinates, and the view it is seen through.
struct FrameDrawing {
    View view;
    std::uint32_t clear_colour = k_black;
    std::vector<DrawOp> ops;
};

class FontMetrics {
  public:
    virtual ~FontMetrics() = default;

    virtual double text_width(std::string_view font, std::string_view text) const = 0;
    virtual double line_height(std::string_view font) const = 0;
};

class Renderer {
  public:
    virtual ~Renderer() = default;

    virtual void render(const FrameDrawing& frame) = 0;
};

}  // namespace lirik
