// What the player did during one frame, as the backends report it.
#pragma once

#include <vector>

#include "runtime/geometry.h"

namespace lirik {

// Touch 0 in display pixels. `released` means it lifted during this frame and is no longer held.
// (x, y) is where the frame left it; `trail` is every point it passed in the frame, in order
// (its press point first in the frame of its press), so a flick that goes and comes back
// between two frames still counts how far it went. An empty trail means (x, y) alone.
struct TouchFrame {
    bool pressed = false;
    bool held = false;
    bool released = false;
    double x = 0, y = 0;
    std::vector<Point> trail = {};
    // The list was scrolled by a step (wheel, keys) while this touch was down.
    bool scrolled = false;
};

// A move of the list's view that a desktop asks for besides the drag: the wheel, the touchpad
// and the arrow keys by rows, Page Up and Page Down by pages, Home and End to either end.
// Positive amounts run down the list. It is no touch: it presses and releases nothing.
enum class ScrollBy { rows, pages, top, bottom };
struct ScrollStep {
    ScrollBy by = ScrollBy::rows;
    double amount = 0;  // rows or pages; unused for top and bottom
    bool operator==(const ScrollStep&) const = default;
};

struct InputFrame {
    TouchFrame touch;
    std::vector<int> key_releases;    // key codes released this frame, in order
    std::vector<ScrollStep> scrolls;  // in the order they came
    Size display = k_layout_size;     // the display's size in pixels
};

// Key codes the app answers.
inline constexpr int k_key_back = 8;
inline constexpr int k_key_pause = 75;
// Enter: no entity answers it; the desktop's ad card closes on it.
inline constexpr int k_key_enter = 13;

}  // namespace lirik
