// Plain geometry in screen units.
#pragma once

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
    double x = 0, y = 0, w = 850, h = 500;
};

struct Size {
    double w = 0, h = 0;
};

}  // namespace lirik
