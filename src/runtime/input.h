// What the player did during one frame, as the backends report it.
#pragma once

#include <vector>

#include "runtime/geometry.h"

namespace lirik {

// Touch 0 in display pixels. `released` means it lifted during this frame and is no longer held.
struct TouchFrame {
    bool pressed = false;
    bool held = false;
    bool released = false;
    double x = 0, y = 0;
};

struct InputFrame {
    TouchFrame touch;
    std::vector<int> key_releases;  // key codes released this frame, in order
    Size display{850, 500};         // the display's size in pixels
};

// Key codes the app answers.
inline constexpr int k_key_back = 8;
inline constexpr int k_key_pause = 75;

}  // namespace lirik
