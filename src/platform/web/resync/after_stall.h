// After a stall of the page's thread the frame schedule starts again from now, so the clock has
// lost the stalled time while the output played on; and a song that played before the output
// ran was silent until then. Called after a frame ran, this puts the song's track back on the
// clock that frame shows: stopped and played again from there. (The track resynchroniser's own
// replays start a frame or two behind the clock, from the start position the player keeps; a
// replay of the page's own has no cause to.) Paused, nothing moved, and nothing is done.
#pragma once

#include "core/globals.h"
#include "runtime/audio.h"

namespace lirik::web {

void put_track_back_on_clock(const core::Globals& globals, Audio& audio);

}  // namespace lirik::web
