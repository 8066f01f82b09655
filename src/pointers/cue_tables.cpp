/*
 * Finds the cue the clock has passed and decides which pointer a slot shows; followed_pointer
 * applies shown_pointer to the selected slots in ascending order.
 */
#include "pointers/cue_tables.h"

#include "catalogue/catalogue.h"
#include "runtime/value.h"

namespace lirik::pointers {

std::optional<std::size_t> last_passed(const std::vector<content::WordCue>& cues, double waktu) {
    // Table order decides, not the latest time: with times 5 and 2 and the clock at 6, the result
    // is index 1.
    for (std::size_t i = cues.size(); i > 0; --i)
        if (gt(waktu, cues[i - 1].time)) return i - 1;
    return std::nullopt;
}

std::optional<Pointer> shown_pointer(const content::Pack& pack, int slot) {
    if (slot < catalogue::k_first_slot || slot > catalogue::k_last_listed_slot) return std::nullopt;
    const content::SlotContent& content = pack.slot(slot);
    // Line cues win over word cues, whatever the layout group.
    if (content.line_cues) return Pointer::marker;
    if (catalogue::slot_info(slot).layout == catalogue::LayoutGroup::b && content.word_cues)
        return Pointer::cursor;
    return std::nullopt;
}

std::optional<Followed> followed_pointer(const content::Pack& pack, const core::Globals& g) {
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot) {
        if (!g.selected(slot)) continue;
        // A selected slot without a pointer is passed over, so a later one can still be followed.
        if (const auto pointer = shown_pointer(pack, slot)) return Followed{slot, *pointer};
    }
    return std::nullopt;
}

}  // namespace lirik::pointers
