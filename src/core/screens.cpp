/*
 * Resets the shared globals as a screen is entered: the list clears everything to do with playback
 * and selection, the player only its clock and counters.
 */
#include "core/screens.h"

#include "catalogue/catalogue.h"
#include "core/state.h"
#include "runtime/input.h"

namespace lirik::core {

void boot_setup(Context& ctx) {
    ctx.system().set_intermediate_surface(false);
}

void list_setup(Context& ctx) {
    ctx.set_interface_size(k_interface);
    Globals& g = globals(ctx);
    g.waktu = 0;
    g.panjang = 0;
    g.gerak = 0;
    g.jalan = 0;
    ctx.audio().stop_all();
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_slot; ++slot)
        g.flag(slot) = 0;
    // Numbers 0 to 24 give the tracks of slots 1 to 25.
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        ctx.audio().set_start_position(catalogue::listed_track(track), 0);
}

void player_setup(Context& ctx) {
    ctx.set_interface_size(k_interface);
    // The key ends with the screen: the runtime drops on-screen keys at every screen change.
    ctx.add_on_screen_key(k_pause_key_rect, k_key_pause);
    // jalan and the song flags are left alone, so the selection carries over from the list.
    Globals& g = globals(ctx);
    g.waktu = 0;
    g.panjang = 0;
    g.gerak = 0;
}

}  // namespace lirik::core
