/*
 * Holds an image at a fixed offset from the view's corner by recomputing its position at every
 * draw.
 */
#include "presentation/view_drawer.h"

#include <string>

#include "runtime/context.h"

namespace lirik::presentation {

ViewDrawer::ViewDrawer(std::string_view image_name, double offset_x, double offset_y,
                       int draw_depth)
    : m_offset_x(offset_x), m_offset_y(offset_y) {
    image = Image{std::string(image_name), 0};
    depth = draw_depth;
}

// Separate from on_draw so that an override, such as TitleOverlay's, can draw something beneath
// the image first.
void ViewDrawer::follow_view(Context& ctx) {
    const View& view = ctx.view();
    x = view.x + m_offset_x;
    // With the view at 300 and an offset of 250, y becomes 550.
    y = view.y + m_offset_y;
}

void ViewDrawer::on_draw(Context& ctx) {
    follow_view(ctx);
    ctx.draw_image(image.sprite, image.frame, x, y);
}

}  // namespace lirik::presentation
