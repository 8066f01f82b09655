#include "pointers/line_marker.h"

#include <algorithm>
#include <string>

#include "core/state.h"
#include "runtime/context.h"

namespace lirik::pointers {

void LineMarker::on_create(Context&) {
    m_a.fill(0);
    depth = k_marker_depth;
}

// Each cue acts once, on the first frame whose clock exceeds its time; several may act in one
// frame. The whole-second entries of slots 22-25 wait for the clock to equal their second,
// which a clock counting from 0 in steps of 2 x 0.01667 s never does: they stay idle.
void LineMarker::on_step(Context& ctx) {
    const core::Globals& g = core::globals(ctx);
    const content::Pack& pack = core::pack(ctx);
    bool shown = false;
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot) {
        if (!g.selected(slot)) continue;
        const content::SlotContent& content = pack.slot(slot);
        if (content.line_cues) {
            shown = true;
            // Cue k owns flag ak.
            int flag = 1;
            for (double t : *content.line_cues) {
                if (gt(g.waktu, t)) fire(flag, k_line_step);
                ++flag;
            }
        }
        if (content.whole_seconds) {
            for (const content::WholeSecondEntry& e : *content.whole_seconds)
                if (eq(g.waktu, e.second)) fire(e.flag, e.step);
        }
    }
    // Nothing is marked before the first line is sung: the band waits, hidden, above line 1.
    const bool any_fired = std::any_of(m_a.begin(), m_a.end(), [](double a) { return !eq(a, 0); });
    image.sprite = shown && any_fired ? "sprite1" : "";
}

void LineMarker::fire(int flag, double step) {
    if (flag < 1 || flag > k_marker_flags) return;
    double& fired = m_a[static_cast<std::size_t>(flag)];
    if (!eq(fired, 0)) return;
    y += step;
    fired = 1;
}

void LineMarker::write_vars(VarSink& sink) const {
    // Only the flags that have fired, so that a trace line stays readable.
    for (int k = 1; k <= k_marker_flags; ++k)
        if (!eq(m_a[static_cast<std::size_t>(k)], 0))
            sink.var("a" + std::to_string(k), m_a[static_cast<std::size_t>(k)]);
}

}  // namespace lirik::pointers
