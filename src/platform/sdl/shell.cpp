#include "platform/sdl/shell.h"

#include <SDL.h>
#include <malloc.h>

#include <utility>

#include "catalogue/catalogue.h"
#include "core/screens.h"

namespace lirik::sdl {

namespace {

// Hands the heap's free pages back to the system; glibc keeps them resident otherwise, and
// other C libraries (the browser's) have no such call.
void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

Shell::Shell(const ShellParts& parts, house_ads::HouseAdsOptions ads)
    : m_renderer(parts.renderer),
      m_audio(parts.audio),
      m_system(parts.system),
      m_input(parts.input),
      m_window(parts.window),
      m_sound(parts.sound),
      m_ads(ads),
      m_assembly(Services{parts.world_audio ? *parts.world_audio : parts.audio, m_ads, parts.system,
                          parts.random, parts.fonts, parts.renderer},
                 parts.pack) {
    m_assembly.start();
    m_screen = m_assembly.world().screen_name();
}

bool Shell::step() {
    if (m_ended) return false;
    std::optional<InputFrame> input = m_input.next();
    if (!input) {
        m_ended = true;
        return false;
    }
    World& world = m_assembly.world();
    const bool covered = m_card.take(*input);
    m_audio.hold(covered);
    // The ads as they stand when the frame begins go over it, so the world's own render paints
    // and presents the frame once; flush() paints only a frame the world did not.
    m_renderer.set_overlay(overlay_of(m_ads, m_sound));
    if (!covered) {
        world.run_frame(*input);
        if (world.ended() || m_system.ended()) {
            m_ended = true;
            return false;
        }
    }
    name_window();
    m_renderer.flush();
    // The first paint of a screen lets the last one's images go: the heap's free pages go back
    // to the system with them instead of staying resident.
    if (world.screen_name() != m_screen) {
        m_screen = world.screen_name();
        release_free_memory();
    }
    return true;
}

void Shell::hold() {
    m_audio.hold(true);
}

void Shell::resume() {
    m_renderer.invalidate();
}

void Shell::name_window() {
    if (!m_window) return;
    // The title is built again only when the slot it names changes, not every frame.
    const int slot = title_slot(m_assembly.world().screen_name(), m_assembly.globals());
    if (slot == m_title_slot) return;
    m_title_slot = slot;
    std::string now = window_title(slot, m_assembly.pack());
    if (now == m_title) return;
    m_title = std::move(now);
    SDL_SetWindowTitle(m_window, m_title.c_str());
}

Overlay overlay_of(const house_ads::HouseAds& ads, bool sound) {
    Overlay o;
    if (!sound) o.notice = std::string(k_no_sound_notice);
    if (auto banner = ads.banner_image()) {
        const Rect r = ads.banner_rect();
        o.banner = ImageOp{*banner, 0, r.x, r.y};
    }
    if (ads.interstitial_up())
        o.card =
            ImageOp{std::string(house_ads::HouseAds::k_interstitial_image), ads.card_frame(), 0, 0};
    return o;
}

std::string window_title(std::string_view screen, const core::Globals& globals,
                         const content::Pack& pack) {
    return window_title(title_slot(screen, globals), pack);
}

int title_slot(std::string_view screen, const core::Globals& globals) {
    if (screen != core::k_player_screen) return 0;
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_slot; ++slot)
        if (globals.selected(slot) && catalogue::slot_info(slot).listed()) return slot;
    return 0;
}

std::string window_title(int slot, const content::Pack& pack) {
    std::string title(k_app_name);
    if (slot == 0) return title;
    std::string_view row = pack.slot(slot).row;
    if (const auto dash = row.find(" - "); dash != std::string_view::npos)
        row.remove_prefix(dash + 3);
    if (!row.empty()) title.append(" \u2014 ").append(row);
    return title;
}

}  // namespace lirik::sdl
