/*
 * Scans the flags upward from slot 1, so flags 7 and 3 yield {3, 7}, and none set yields an empty
 * list.
 */
#include "core/globals.h"

namespace lirik::core {

std::vector<int> Globals::selected_slots() const {
    std::vector<int> slots;
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_slot; ++slot)
        if (selected(slot)) slots.push_back(slot);
    return slots;
}

}  // namespace lirik::core
