/*
 * Holds sprite8 at offset 0, 250 from the view's corner, at the overlay depth.
 */
#include "presentation/object91.h"

namespace lirik::presentation {

object91::object91() : ViewDrawer("sprite8", 0, 250, k_overlay_depth) {}

}  // namespace lirik::presentation
