#include "captions/caption_sheet.h"

#include <algorithm>

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "core/state.h"
#include "runtime/context.h"

namespace lirik::captions {

namespace {

constexpr double k_wrap_width = 845;
constexpr double k_pitch = 40;

bool due(const content::Caption& caption, double waktu) {
    return std::any_of(
        caption.windows.begin(), caption.windows.end(),
        [&](const content::CaptionWindow& w) { return gt(waktu, w.lower) && lt(waktu, w.upper); });
}

}  // namespace

void CaptionSheet::on_create(Context& ctx) {
    m_page_steps = PageSteps(m_slot);
    ctx.audio().play(catalogue::slot_info(m_slot).track);
}

void CaptionSheet::on_step(Context& ctx) {
    if (m_page_steps.carries_any()) m_page_steps.step(ctx, *this);
}

// Captions sit at the centre of the screen's top page, in screen coordinates: the centre of
// the area on a one-page screen, the display's starting centre (425, 250) on the tall player.
// The drawing state is set every frame and left set for later drawers.
void CaptionSheet::on_draw(Context& ctx) {
    DrawState& state = ctx.draw_state();
    state.colour = k_white;
    state.halign = HAlign::centre;
    state.valign = VAlign::middle;
    state.font = "font0";

    const auto& captions = core::pack(ctx).slot(m_slot).captions;
    if (!captions) return;
    const Size screen = ctx.area();
    const double cx = screen.w / 2;
    const double cy = std::min(screen.h, ctx.view().h) / 2;
    const double waktu = core::globals(ctx).waktu;
    for (const content::Caption& caption : *captions)
        if (due(caption, waktu))
            ctx.draw_text_block(
                TextBlock{caption.text, cx, cy, k_wrap_width, k_pitch, LineBreaks::hash});
}

void CaptionSheet::write_vars(VarSink& sink) const {
    m_page_steps.write_vars(sink);
}

}  // namespace lirik::captions
