/*
 * Keeps sprite4 at offset 431, 38 from the view's corner, with no band beneath.
 */
#include "presentation/object72.h"

namespace lirik::presentation {

object72::object72() : ViewDrawer("sprite4", 431, 38, k_overlay_depth) {}

}  // namespace lirik::presentation
