// The three screens of the app in their fixed order, with their set-up code.
#pragma once

#include <vector>

#include "runtime/context.h"
#include "runtime/screen.h"

namespace lirik::core {

struct ScreenOptions {
    // The clock sampler's debug overlay on the player; a developer's aid, off in the app.
    bool debug_overlay = false;
};

inline constexpr double k_list_area_height = 2180;    // row 25's top is at 2026
inline constexpr double k_player_area_height = 6600;  // the word cursor reaches y 6079

std::vector<ScreenDef> make_screens(const ScreenOptions& options = {});

void boot_setup(Context& ctx);
void list_setup(Context& ctx);
void player_setup(Context& ctx);

// Where the player set-up puts the on-screen pause key, in interface-layer units.
inline constexpr Rect k_pause_key_rect{730, 390, 200, 200};

}  // namespace lirik::core
