// After a stall of the page's thread the frame schedule starts again from now, so the clock has
// lost the stalled time while the output played on. The song's track is put back on the clock
// at once, as the track resynchroniser does it: stopped and played again from its start
// position, which the player keeps at the clock's value every frame. Paused, nothing moved, and
// nothing is done.
#pragma once

#include "core/globals.h"
#include "runtime/audio.h"

namespace lirik::web {

void put_track_back_on_clock(const core::Globals& globals, Audio& audio);

}  // namespace lirik::web
