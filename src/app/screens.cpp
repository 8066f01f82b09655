#include "app/screens.h"

#include <string>

#include "captions/caption_sheet.h"
#include "catalogue/catalogue.h"
#include "core/object90.h"
#include "core/screens.h"
#include "list/object30.h"
#include "list/row_placeholder.h"
#include "list/scroll_view.h"
#include "list/song_button.h"
#include "player/draw_pause.h"
#include "player/kembali.h"
#include "player/musik_1.h"
#include "player/object1.h"
#include "player/object46.h"
#include "player/object74.h"
#include "player/object76.h"
#include "player/panggil.h"
#include "player/pause.h"
#include "pointers/cue_tables.h"
#include "pointers/lyric_camera.h"
#include "pointers/object100.h"
#include "pointers/object99.h"
#include "presentation/ads_baner.h"
#include "presentation/ads_interestial.h"
#include "presentation/back_ground.h"
#include "presentation/draw_back.h"
#include "presentation/object72.h"
#include "presentation/object91.h"

namespace lirik::app {

namespace {

constexpr std::uint32_t k_list_clear = 0xF4EFE6;    // light, under black rows
constexpr std::uint32_t k_player_clear = 0x1B1F2E;  // dark, under white lyrics

template <class K>
Placement place(Point at = {}) {
    return Placement{KindName::of<K>(), at.x, at.y, {}};
}

template <class K>
Placement place_slot(int slot, Point at = {}) {
    return Placement{KindName::of<K>(slot), at.x, at.y, {}};
}

ScreenDef boot_screen() {
    ScreenDef s;
    s.name = core::k_boot_screen;
    s.placed = {place<core::object90>()};
    s.setup = core::boot_setup;
    return s;
}

ScreenDef list_screen() {
    ScreenDef s;
    s.name = core::k_list_screen;
    s.area = {core::k_interface.w, core::k_list_area_height};
    s.clear_colour = k_list_clear;
    // Before the list drawer, so the service is started when the drawer offers an interstitial.
    // No ads_baner here: the list drawer removes the banner, and one placed after it would put
    // the banner straight back.
    s.placed.push_back(place<presentation::ads_interestial>());
    s.placed.push_back(place<presentation::back_ground>());
    s.placed.push_back(place<presentation::object72>());
    s.placed.push_back(place<presentation::object91>());
    // Plain entities that their creation codes turn into song buttons; slot 21's button stands
    // on its own, made by no creation code.
    for (const catalogue::SlotInfo& info : catalogue::k_catalogue) {
        if (!info.row_y) continue;
        const Point at{0, static_cast<double>(*info.row_y)};
        if (info.made_by_list_code) {
            Placement p = place<list::row_placeholder>(at);
            p.creation_code = [slot = info.slot](Context& ctx, Entity& e) {
                ctx.change_kind(e, KindName::of<list::song_button>(slot));
            };
            s.placed.push_back(std::move(p));
        } else {
            s.placed.push_back(place_slot<list::song_button>(info.slot, at));
        }
    }
    s.placed.push_back(place<list::object30>());
    s.placed.push_back(place<list::scroll_view>());
    s.setup = core::list_setup;
    return s;
}

ScreenDef player_screen(const ScreenOptions& options) {
    ScreenDef s;
    s.name = core::k_player_screen;
    s.area = {core::k_interface.w, core::k_player_area_height};
    s.clear_colour = k_player_clear;
    // Here too, so loads are answered and the pause can find an interstitial ready.
    s.placed.push_back(place<presentation::ads_interestial>());
    s.placed.push_back(place<presentation::ads_baner>());
    s.placed.push_back(place<presentation::draw_back>());
    // The clock is the mover and musik_1. The 0.2 % fast sampler sound_track stays off the
    // screen, or it would pull the pointers off their cues.
    s.placed.push_back(place<player::object46>());
    s.placed.push_back(place<player::musik_1>());
    if (options.debug_overlay) s.placed.push_back(place<player::object1>());
    s.placed.push_back(place<player::panggil>());
    s.placed.push_back(place<pointers::object99>(pointers::k_marker_start));
    s.placed.push_back(place<pointers::object100>(pointers::k_cursor_start));
    // pasu_ya is not placed: the on-screen key covers the pause icon, and a tap button under
    // it would toggle twice.
    s.placed.push_back(place<player::pause>());
    s.placed.push_back(place<player::draw_pause>());
    s.placed.push_back(place<player::object74>());
    s.placed.push_back(place<player::object76>());
    s.placed.push_back(place<player::kembali>());
    s.placed.push_back(place<pointers::lyric_camera>());
    s.setup = core::player_setup;
    return s;
}

}  // namespace

std::vector<ScreenDef> make_screens(const ScreenOptions& options) {
    std::vector<ScreenDef> screens;
    screens.push_back(boot_screen());
    screens.push_back(list_screen());
    screens.push_back(player_screen(options));
    return screens;
}

}  // namespace lirik::app
