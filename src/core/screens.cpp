#include "core/screens.h"

#include <string>

#include "core/catalogue.h"
#include "core/globals.h"
#include "runtime/input.h"

namespace lirik::core {

namespace {

constexpr Size k_interface{850, 500};
constexpr std::uint32_t k_list_clear = 0xF4EFE6;    // light, under black rows
constexpr std::uint32_t k_player_clear = 0x1B1F2E;  // dark, under white lyrics

Placement place(std::string kind, double x = 0, double y = 0) {
    return Placement{KindName{std::move(kind), std::nullopt}, x, y, {}};
}

Placement place_slot(std::string kind, int slot, double x = 0, double y = 0) {
    return Placement{KindName{std::move(kind), slot}, x, y, {}};
}

ScreenDef boot_screen() {
    ScreenDef s;
    s.name = "room2";
    s.placed = {place("object90")};
    s.setup = boot_setup;
    return s;
}

ScreenDef list_screen() {
    ScreenDef s;
    s.name = "room_menu";
    s.area = {850, k_list_area_height};
    s.clear_colour = k_list_clear;
    // Before the list drawer, so the service is started when the drawer offers an interstitial.
    // No ads_baner here: the list drawer removes the banner, and one placed after it would put
    // the banner straight back.
    s.placed.push_back(place("ads_interestial"));
    s.placed.push_back(place("back_ground"));
    s.placed.push_back(place("object72"));
    s.placed.push_back(place("object91"));
    // 24 plain entities that their creation codes turn into song buttons; slot 21's button
    // stands on its own, made by no creation code.
    for (const SlotInfo& info : k_catalogue) {
        if (!info.row_y) continue;
        if (info.made_by_list_code) {
            Placement p = place("row_placeholder", 0, *info.row_y);
            p.creation_code = [slot = info.slot](Context& ctx, Entity& e) {
                ctx.change_kind(e, KindName{"song_button", slot});
            };
            s.placed.push_back(std::move(p));
        } else {
            s.placed.push_back(place_slot("song_button", info.slot, 0, *info.row_y));
        }
    }
    s.placed.push_back(place("object30"));
    s.placed.push_back(place("scroll_view"));
    s.setup = list_setup;
    return s;
}

ScreenDef player_screen(const ScreenOptions& options) {
    ScreenDef s;
    s.name = "room3";
    s.area = {850, k_player_area_height};
    s.clear_colour = k_player_clear;
    // Here too, so loads are answered and the pause can find an interstitial ready.
    s.placed.push_back(place("ads_interestial"));
    s.placed.push_back(place("ads_baner"));
    s.placed.push_back(place("draw_back"));
    // The clock is the mover and musik_1. The 0.2 % fast sampler sound_track stays off the
    // screen, or it would pull the pointers off their cues.
    s.placed.push_back(place("object46", 0, 0));
    s.placed.push_back(place("musik_1"));
    if (options.debug_overlay) s.placed.push_back(place("object1"));
    s.placed.push_back(place("panggil"));
    s.placed.push_back(place("object99", 0, 260));
    s.placed.push_back(place("object100", 425, -100));
    // pasu_ya is not placed: the on-screen key covers the pause icon, and a tap button under
    // it would toggle twice.
    s.placed.push_back(place("pause"));
    s.placed.push_back(place("draw_pause"));
    s.placed.push_back(place("object74"));
    s.placed.push_back(place("object76"));
    s.placed.push_back(place("kembali"));
    s.placed.push_back(place("lyric_camera"));
    s.setup = player_setup;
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

void boot_setup(Context& ctx) {
    ctx.system().set_intermediate_surface(false);
}

void list_setup(Context& ctx) {
    ctx.set_interface_size(k_interface);
    Globals& g = ctx.globals();
    g.waktu = 0;
    g.panjang = 0;
    g.gerak = 0;
    g.jalan = 0;
    ctx.audio().stop_all();
    for (int slot = k_first_slot; slot <= k_last_slot; ++slot)
        g.flag(slot) = 0;
    for (int track = 0; track < k_listed_tracks; ++track)
        ctx.audio().set_start_position(listed_track(track), 0);
}

void player_setup(Context& ctx) {
    ctx.set_interface_size(k_interface);
    // The key ends with the screen: the runtime drops on-screen keys at every screen change.
    ctx.add_on_screen_key(k_pause_key_rect, k_key_pause);
    Globals& g = ctx.globals();
    g.waktu = 0;
    g.panjang = 0;
    g.gerak = 0;
}

}  // namespace lirik::core
