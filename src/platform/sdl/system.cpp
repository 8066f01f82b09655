/*
 * Reads the platform's name from SDL once, at construction, and turns power saving into SDL's
 * screen saver setting.
 */
#include "platform/sdl/system.h"

#include <SDL.h>

#include <string_view>

namespace lirik::sdl {

namespace {

Os current_os() {
    const std::string_view p = SDL_GetPlatform();
    if (p == "Android") return Os::android;
    if (p == "iOS") return Os::ios;
    // Any other name, such as "Linux", counts as a desktop.
    return Os::desktop;
}

}  // namespace

DeviceSystem::DeviceSystem() : m_os(current_os()) {}

void DeviceSystem::set_power_saving(bool on) {
    if (on)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

}  // namespace lirik::sdl
