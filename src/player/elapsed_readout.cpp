#include "player/elapsed_readout.h"

#include "core/state.h"
#include "runtime/context.h"

namespace lirik::player {

std::string two_digits(int value) {
    std::string text = std::to_string(value);
    if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
    return text;
}

void ElapsedReadout::on_create(Context& ctx) {
    m_seconds = 0;
    m_minute = 0;
    if (core::globals(ctx).running()) set_timer(0, k_second);
}

// Re-armed paused or not, so the rhythm stays fixed to the screen's start; a pause only makes
// the firings within it count nothing.
void ElapsedReadout::on_timer(Context& ctx, int) {
    if (core::globals(ctx).running()) {
        if (++m_seconds == 60) {
            m_seconds = 0;
            ++m_minute;
        }
    }
    set_timer(0, k_second);
}

// No alignment of its own: on the player it draws centred once the lyric sheet has drawn.
void ElapsedReadout::on_draw(Context& ctx) {
    DrawState& state = ctx.draw_state();
    state.font = "font1";
    state.colour = k_white;
    const View& view = ctx.view();
    x = view.x;
    y = view.y;
    ctx.draw_text(x + 50, y + 470, "Waktu = ");
    ctx.draw_text(x + 120, y + 470, two_digits(m_minute));
    ctx.draw_text(x + 140, y + 470, ":");
    ctx.draw_text(x + 160, y + 470, two_digits(m_seconds));
}

void ElapsedReadout::write_vars(VarSink& sink) const {
    sink.var("minute", m_minute);
    sink.var("seconds", m_seconds);
}

}  // namespace lirik::player
