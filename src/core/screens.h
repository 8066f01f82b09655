// The three screens of the app by name, their extents, and the set-up code each runs on every
// entry. Which entities a screen places is the app's assembly (assembly/screens.h), above the
// kinds.
#pragma once

#include <string_view>

#include "runtime/context.h"
#include "runtime/geometry.h"

namespace lirik::core {

// In their fixed order: the boot screen asks for the next one.
inline constexpr std::string_view k_boot_screen = "room2";
inline constexpr std::string_view k_list_screen = "room_menu";
inline constexpr std::string_view k_player_screen = "room3";

inline constexpr Size k_interface = k_layout_size;
inline constexpr double k_list_area_height = 2180;  // row 25's top is at 2026
// The list's fixed header band covers the view's top: opaque down to k_list_header_height,
// where the rows that scroll up under it vanish, then fading to clear by
// k_list_header_band_height. A row takes a tap (and shows it pressed) from the opaque part's
// edge down, wherever it can be seen; the band's image (tools/artgen) is drawn to these lines.
inline constexpr double k_list_header_height = 84;
inline constexpr double k_list_header_band_height = 124;
inline constexpr double k_player_area_height = 6600;  // the word cursor reaches y 6079

void boot_setup(Context& ctx);
void list_setup(Context& ctx);
void player_setup(Context& ctx);

// Where the player set-up puts the on-screen pause key, in interface-layer units.
inline constexpr Rect k_pause_key_rect{730, 390, 200, 200};

}  // namespace lirik::core
