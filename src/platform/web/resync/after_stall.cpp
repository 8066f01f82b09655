#include "platform/web/resync/after_stall.h"

#include "catalogue/catalogue.h"

namespace lirik::web {

void put_track_back_on_clock(const core::Globals& globals, Audio& audio) {
    if (!globals.running()) return;
    for (int slot : globals.selected_slots()) {
        // The resynchroniser's tracks: those of the listed slots, whose start positions the
        // player keeps at the clock.
        if (!catalogue::slot_info(slot).listed()) continue;
        const std::string_view track = catalogue::slot_info(slot).track;
        if (!audio.is_playing(track)) continue;
        audio.set_start_position(track, globals.waktu);
        audio.stop(track);
        audio.play(track);
    }
}

}  // namespace lirik::web
