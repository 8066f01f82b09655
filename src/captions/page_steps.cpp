#include "captions/page_steps.h"

#include <string>

#include "catalogue/catalogue.h"
#include "core/state.h"
#include "runtime/context.h"

namespace lirik::captions {

PageSteps::PageSteps(int host_slot) {
    const catalogue::SlotRange carried = catalogue::page_steps_carried_by(host_slot);
    m_first = carried.first;
    m_last = carried.last;
}

// Steps follow the whole-second counter, which holds each value for 30 running frames or more;
// the flag makes an entry act on the first of them only, a pause on it included.
void PageSteps::step(Context& ctx, Entity& sheet) {
    const core::Globals& g = core::globals(ctx);
    for (int slot = m_first; slot <= m_last; ++slot) {
        if (!g.selected(slot)) continue;
        const auto& block = core::pack(ctx).slot(slot).page_steps;
        if (!block) continue;
        int flag = k_first_flag;
        for (int second : *block) {
            if (flag > k_last_flag) break;
            double& fired = m_a[static_cast<std::size_t>(flag)];
            if (eq(g.gerak, second) && eq(fired, 0)) {
                sheet.y += k_step;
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

}  // namespace lirik::captions
