/*
 * Keeps sprite8 at the view's left edge, 250 units below its top.
 */
#include "presentation/edge_overlay.h"

namespace lirik::presentation {

EdgeOverlay::EdgeOverlay() : ViewDrawer("sprite8", 0, 250, k_overlay_depth) {}

}  // namespace lirik::presentation
