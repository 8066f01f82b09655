#include "pointers/cue_tables.h"

#include "core/catalogue.h"
#include "runtime/value.h"

namespace lirik::pointers {

std::optional<std::size_t> last_passed(const std::vector<content::WordCue>& cues, double waktu) {
    for (std::size_t i = cues.size(); i > 0; --i)
        if (gt(waktu, cues[i - 1].time)) return i - 1;
    return std::nullopt;
}

int cues_passed(const std::vector<double>& cues, double waktu) {
    int passed = 0;
    for (double t : cues)
        if (gt(waktu, t)) ++passed;
    return passed;
}

std::optional<Pointer> shown_pointer(const content::Pack& pack, int slot) {
    if (slot < core::k_first_slot || slot > core::k_last_listed_slot) return std::nullopt;
    const content::SlotContent& content = pack.slot(slot);
    if (content.line_cues) return Pointer::marker;
    if (core::slot_info(slot).layout == core::LayoutGroup::b && content.word_cues)
        return Pointer::cursor;
    return std::nullopt;
}

std::optional<Followed> followed_pointer(const content::Pack& pack, const core::Globals& g) {
    for (int slot = core::k_first_slot; slot <= core::k_last_listed_slot; ++slot) {
        if (!g.selected(slot)) continue;
        if (const auto pointer = shown_pointer(pack, slot)) return Followed{slot, *pointer};
    }
    return std::nullopt;
}

Point pointer_position(const content::Pack& pack, const Followed& followed, double waktu) {
    const content::SlotContent& content = pack.slot(followed.slot);
    if (followed.pointer == Pointer::marker) {
        const int passed = content.line_cues ? cues_passed(*content.line_cues, waktu) : 0;
        return {k_marker_start.x, k_marker_start.y + k_line_step * passed};
    }
    if (content.word_cues) {
        if (const auto i = last_passed(*content.word_cues, waktu)) {
            const content::WordCue& cue = (*content.word_cues)[*i];
            return {static_cast<double>(cue.x), static_cast<double>(cue.y)};
        }
    }
    return k_cursor_start;
}

}  // namespace lirik::pointers
