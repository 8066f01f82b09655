// The app on a desktop window or a device screen: finds its pack, opens the window, the audio
// and the fonts, and runs the world at 30 frames a second until it ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/pack.h"
#include "core/globals.h"
#include "platform/house/house_ads.h"
#include "platform/sdl/renderer.h"

namespace lirik::sdl {

// The first of the folders that is there at all, readable or not.
std::optional<std::filesystem::path> find_pack(const std::vector<std::filesystem::path>& where);

// The window's title: the app's name, and the open song's title while the player shows it
// ("Lirik — Payung Kuning"); a row without a singer is its title alone.
std::string window_title(std::string_view screen, const core::Globals& globals,
                         const content::Pack& pack);

// What the renderer shows over the app's frame: the house banner, the card while it is up, and
// without an audio device (`sound` false) a notice that the app plays silently.
Overlay overlay_of(const house::HouseAds& ads, bool sound = true);
inline constexpr std::string_view k_no_sound_notice = "No sound: no audio device was found";

// Runs the app on the first of `pack_places` that is there (pack_places.h). Returns the
// process's exit status (3 for a pack that cannot be used); every failure is explained on
// stderr, and in a message box when there is a display to show one on.
int run_app(const std::vector<std::filesystem::path>& pack_places);

}  // namespace lirik::sdl
