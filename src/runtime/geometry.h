// Plain geometry in screen units.
#pragma once

#include "runtime/layout.h"

namespace lirik {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(double px, double py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// The part of a screen's area that the display shows.
struct View {
    double x = 0, y = 0, w = k_layout_width, h = k_layout_height;
};

struct Size {
    double w = 0, h = 0;
};

inline constexpr Size k_layout_size{k_layout_width, k_layout_height};

struct Point {
    double x = 0, y = 0;
};

// A point of the display (pixels) in a layer of `layer` units stretched over the whole display:
// the interface layer, or a view's extent.
inline Point display_to_layer(Point p, Size display, Size layer) {
    return {p.x * layer.w / display.w, p.y * layer.h / display.h};
}

// A point of the display in screen units, through the view.
inline Point display_to_screen(Point p, Size display, const View& view) {
    const Point in_view = display_to_layer(p, display, {view.w, view.h});
    return {view.x + in_view.x, view.y + in_view.y};
}

}  // namespace lirik
