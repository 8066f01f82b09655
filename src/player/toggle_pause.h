// The pause toggle that the pause key and the pause button share.
#pragma once

#include "runtime/context.h"

namespace lirik::player {

// Flips `jalan` between running and paused; a pause offers the interstitial.
void toggle_pause(Context& ctx);

}  // namespace lirik::player
