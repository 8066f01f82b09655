/*
 * Draws background0 from the view's top-left corner at the backdrop depth.
 */
#include "presentation/draw_back.h"

namespace lirik::presentation {

draw_back::draw_back() : ViewDrawer("background0", 0, 0, k_backdrop_depth) {}

}  // namespace lirik::presentation
