// The three screens of the app as data: the entities each places, in order, and its set-up code.
#pragma once

#include <vector>

#include "runtime/screen.h"

namespace lirik::assembly {

struct ScreenOptions {
    // The clock sampler's debug overlay on the player; a developer's aid, off in the app.
    bool debug_overlay = false;
};

std::vector<ScreenDef> make_screens(const ScreenOptions& options = {});

}  // namespace lirik::assembly
