/*
 * Sets the clock from the mover's position each step, then draws it with `panjang` as overlay
 * text.
 */
#include "player/debug_sampler.h"

#include <cmath>
#include <cstdio>

#include "core/state.h"
#include "player/clock.h"
#include "runtime/context.h"
#include "runtime/value.h"

namespace lirik::player {

std::string overlay_number(double value) {
    char text[64];
    // 3 gives "3" and 2.5 gives "2.50".
    if (eq(value, std::round(value)))
        std::snprintf(text, sizeof text, "%.0f", std::round(value));
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void DebugSampler::on_step(Context& ctx) {
    core::globals(ctx).waktu = mover_position(ctx) * k_clock_factor;
}

// Screen coordinates, not the view's, and whatever font, colour and alignment are in force.
void DebugSampler::on_draw(Context& ctx) {
    // Hiding the overlay stops only the drawing; the step handler still writes the clock.
    if (!m_overlay) return;
    const core::Globals& g = core::globals(ctx);
    ctx.draw_text(100, 100, overlay_number(g.waktu));
    ctx.draw_text(50, 50, overlay_number(g.panjang));
}

}  // namespace lirik::player
