#include "assembly/screens.h"

#include <string>

#include "captions/caption_sheet.h"
#include "catalogue/catalogue.h"
#include "core/boot_launcher.h"
#include "core/screens.h"
#include "list/drag_scroller.h"
#include "list/list_drawer.h"
#include "list/row_placeholder.h"
#include "list/song_button.h"
#include "player/back_key.h"
#include "player/clock_mover.h"
#include "player/debug_sampler.h"
#include "player/elapsed_readout.h"
#include "player/end_watcher.h"
#include "player/pause_icon.h"
#include "player/pause_key.h"
#include "player/sheet_spawner.h"
#include "player/track_resync.h"
#include "pointers/cue_tables.h"
#include "pointers/line_marker.h"
#include "pointers/lyric_camera.h"
#include "pointers/word_cursor.h"
#include "presentation/ad_driver.h"
#include "presentation/backdrop_picker.h"
#include "presentation/banner_ad.h"
#include "presentation/edge_overlay.h"
#include "presentation/player_backdrop.h"
#include "presentation/title_overlay.h"

namespace lirik::assembly {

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
    s.placed = {place<core::BootLauncher>()};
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
    s.placed.push_back(place<presentation::AdDriver>());
    s.placed.push_back(place<presentation::BackdropPicker>());
    s.placed.push_back(place<presentation::TitleOverlay>());
    s.placed.push_back(place<presentation::EdgeOverlay>());
    // Plain entities that their creation codes turn into song buttons; slot 21's button stands
    // on its own, made by no creation code.
    for (const catalogue::SlotInfo& info : catalogue::k_catalogue) {
        if (!info.row_y) continue;
        const Point at{0, static_cast<double>(*info.row_y)};
        if (info.made_by_list_code) {
            Placement p = place<list::RowPlaceholder>(at);
            p.creation_code = [slot = info.slot](Context& ctx, Entity& e) {
                ctx.change_kind(e, KindName::of<list::SongButton>(slot));
            };
            s.placed.push_back(std::move(p));
        } else {
            s.placed.push_back(place_slot<list::SongButton>(info.slot, at));
        }
    }
    s.placed.push_back(place<list::ListDrawer>());
    s.placed.push_back(place<list::DragScroller>());
    s.setup = core::list_setup;
    return s;
}

ScreenDef player_screen(const ScreenOptions& options) {
    ScreenDef s;
    s.name = core::k_player_screen;
    s.area = {core::k_interface.w, core::k_player_area_height};
    s.clear_colour = k_player_clear;
    // Here too, so loads are answered and the pause can find an interstitial ready.
    s.placed.push_back(place<presentation::AdDriver>());
    s.placed.push_back(place<presentation::BannerAd>());
    s.placed.push_back(place<presentation::PlayerBackdrop>());
    // The clock is the mover, object1 and musik_1. object1 samples ahead of musik_1, so that
    // musik_1 finds this frame's clock and its replays start one frame behind the clock, not
    // two; its overlay shows only when asked for. The 0.2 % fast sampler sound_track stays off
    // the screen, or it would pull the pointers off their cues.
    s.placed.push_back(place<player::ClockMover>());
    Placement sampler = place<player::DebugSampler>();
    sampler.creation_code = [overlay = options.debug_overlay](Context&, Entity& e) {
        // Placed as that kind; the page's build has no run-time type information to ask.
        if (e.kind() == player::DebugSampler::kind_name)
            static_cast<player::DebugSampler&>(e).show_overlay(overlay);
    };
    s.placed.push_back(std::move(sampler));
    s.placed.push_back(place<player::TrackResync>());
    s.placed.push_back(place<player::SheetSpawner>());
    s.placed.push_back(place<pointers::LineMarker>(pointers::k_marker_start));
    s.placed.push_back(place<pointers::WordCursor>(pointers::k_cursor_start));
    // pasu_ya is not placed: the on-screen key covers the pause icon, and a tap button under
    // it would toggle twice.
    s.placed.push_back(place<player::PauseKey>());
    s.placed.push_back(place<player::PauseIcon>());
    s.placed.push_back(place<player::EndWatcher>());
    s.placed.push_back(place<player::ElapsedReadout>());
    s.placed.push_back(place<player::BackKey>());
    s.placed.push_back(place<pointers::LyricCamera>());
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

}  // namespace lirik::assembly
