#include "pointers/page_steps.h"

#include <string>

#include "core/globals.h"
#include "pointers/cue_tables.h"
#include "runtime/context.h"

namespace lirik::pointers {

PageSteps::PageSteps(int host_slot) {
    if (host_slot == 28) {
        m_first = 2;
        m_last = 12;
    } else if (host_slot == 27) {
        m_first = 13;
        m_last = 25;
    }
}

// Steps follow the whole-second counter, which holds each value for 30 running frames or more;
// the flag makes an entry act on the first of them only, a pause on it included.
void PageSteps::step(Context& ctx, Entity& sheet) {
    const core::Globals& g = ctx.globals();
    for (int slot = m_first; slot <= m_last; ++slot) {
        if (!g.selected(slot)) continue;
        const auto& block = ctx.pack().slot(slot).page_steps;
        if (!block) continue;
        int flag = k_first_flag;
        for (int second : *block) {
            if (flag > k_last_flag) break;
            double& fired = m_a[static_cast<std::size_t>(flag)];
            if (eq(g.gerak, second) && eq(fired, 0)) {
                sheet.y += k_page_step;
                fired = 1;
            }
            ++flag;
        }
    }
}

void PageSteps::write_vars(VarSink& sink) const {
    // Only the flags that have fired, so that a trace line stays readable.
    for (int k = k_first_flag; k <= k_last_flag; ++k)
        if (!eq(m_a[static_cast<std::size_t>(k)], 0))
            sink.var("a" + std::to_string(k), m_a[static_cast<std::size_t>(k)]);
}

}  // namespace lirik::pointers
