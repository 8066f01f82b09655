/*
 * Fixes background0 to the view's corner, deep enough for the lyrics to draw over it.
 */
#include "presentation/player_backdrop.h"

namespace lirik::presentation {

PlayerBackdrop::PlayerBackdrop() : ViewDrawer("background0", 0, 0, k_backdrop_depth) {}

}  // namespace lirik::presentation
