#include "list/song_button.h"

#include "core/screens.h"
#include "core/state.h"
#include "runtime/context.h"

namespace lirik::list {

namespace {

using catalogue::ButtonGroup;

// A group C button writes the flags of group B as well as its own group's.
bool writes_flags_of(ButtonGroup button, ButtonGroup flag) {
    if (button == ButtonGroup::c) return flag != ButtonGroup::a;
    return button == flag;
}

// A row's band reaches down to the next row's band; rows 3 to 4 stand one unit farther apart.
double band_height(int slot) {
    const catalogue::SlotInfo& info = catalogue::slot_info(slot);
    if (!info.row_y || slot >= catalogue::k_last_listed_slot) return k_row_pitch;
    return *catalogue::slot_info(slot + 1).row_y - *info.row_y;
}

}  // namespace

// The band is measured from where the button was placed, so after the nudge (or without it, for
// the kinds that keep their place) the bands of neighbouring rows meet without overlapping.
SongButton::SongButton(int slot) : m_info(catalogue::slot_info(slot)) {
    depth = k_button_depth;
    const double nudge = m_info.nudged ? k_button_nudge : 0;
    area = Rect{0, nudge - k_band_above_row, k_list_width, band_height(slot)};
}

void SongButton::on_create(Context&) {
    if (m_info.nudged) y -= k_button_nudge;
}

void SongButton::on_touch_release(Context& ctx) {
    if (!takes_touch(ctx)) return;
    ctx.goto_screen(core::k_player_screen);
    core::Globals& g = core::globals(ctx);
    for (const catalogue::SlotInfo& other : catalogue::k_catalogue)
        if (writes_flags_of(m_info.group, other.group))
            g.flag(other.slot) = other.slot == m_info.slot ? 1 : 0;
}

// Frame 1 of the highlight while the finger rests where its lift would choose the row.
void SongButton::on_draw(Context& ctx) {
    if (ctx.touch().held && takes_touch(ctx)) ctx.draw_image("sprite0", 1, x + area.x, y + area.y);
}

// A tap (no drag, no scroll, never off the display) at a point of the row's band that the
// header does not hide.
bool SongButton::takes_touch(Context& ctx) const {
    if (!ctx.touch().tap_within(k_tap_travel)) return false;
    const Point p = ctx.touch_point();
    if (p.y - ctx.view().y < core::k_list_header_height) return false;
    return Rect{x + area.x, y + area.y, area.w, area.h}.contains(p.x, p.y);
}

}  // namespace lirik::list
