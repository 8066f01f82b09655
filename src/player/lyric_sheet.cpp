#include "player/lyric_sheet.h"

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "core/state.h"
#include "runtime/context.h"

namespace lirik::player {

SheetLayout sheet_layout(int slot) {
    const auto group = catalogue::slot_info(slot).layout;
    if (group == catalogue::LayoutGroup::b) return {120, 80};
    return {310, 50};  // group A: the pitch is the line marker's step
}

void LyricSheet::on_create(Context& ctx) {
    ctx.audio().play(catalogue::slot_info(m_slot).track);
}

// Sets colour, alignment and font and leaves them set: the readout and the overlay draw centred
// because of it. The vertical alignment is left as it is, top from the list.
void LyricSheet::on_draw(Context& ctx) {
    DrawState& state = ctx.draw_state();
    state.colour = k_white;
    state.halign = HAlign::centre;
    state.font = "font0";
    const auto& lyrics = core::pack(ctx).slot(m_slot).lyrics;
    if (!lyrics) return;
    const SheetLayout layout = sheet_layout(m_slot);
    ctx.draw_text_block(TextBlock{*lyrics, ctx.area().w / 2, layout.top, k_sheet_wrap, layout.pitch,
                                  LineBreaks::newline});
}

}  // namespace lirik::player
