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
#include "platform/house_ads/house_ads.h"
#include "platform/sdl/renderer.h"

namespace lirik::sdl {

// The first of the folders that is there at all, readable or not.
std::optional<std::filesystem::path> find_pack(const std::vector<std::filesystem::path>& where);

// The window's title: the app's name, and the open song's title while the player shows it
// ("Lirik — Payung Kuning"); a row without a singer is its title alone.
std::string window_title(std::string_view screen, const core::Globals& globals,
                         const content::Pack& pack);

// What the renderer shows over the app's frame: the house banner, and the card while it is up.
Overlay overlay_of(const house_ads::HouseAds& ads);

// Runs the app; the pack is looked for beside the executable, then at `build_pack`. Returns the
// process's exit status (3 for a pack that cannot be used); every failure is explained on stderr.
int run_app(const std::filesystem::path& build_pack);

}  // namespace lirik::sdl
