/*
 * Pins the given image to the view's top-left corner at the backdrop depth.
 */
#include "presentation/backdrop.h"

namespace lirik::presentation {

Backdrop::Backdrop(std::string_view image_name) : ViewDrawer(image_name, 0, 0, k_backdrop_depth) {}

}  // namespace lirik::presentation
