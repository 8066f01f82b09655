#include "pointers/word_cursor.h"

#include "catalogue/catalogue.h"
#include "core/state.h"
#include "pointers/cue_tables.h"
#include "runtime/context.h"

namespace lirik::pointers {

void WordCursor::on_create(Context&) {
    depth = k_cursor_depth;
}

// The last cue in table order wins, so a cue listed before a later-timed one (slot 1's first)
// never shows. Before the first cue the cursor keeps its start position.
void WordCursor::on_step(Context& ctx) {
    const core::Globals& g = core::globals(ctx);
    bool shown = false;
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot) {
        if (!g.selected(slot)) continue;
        const content::SlotContent& content = core::pack(ctx).slot(slot);
        if (!content.word_cues) continue;
        if (shown_pointer(core::pack(ctx), slot) == Pointer::cursor) shown = true;
        if (const auto i = last_passed(*content.word_cues, g.waktu)) {
            const content::WordCue& cue = (*content.word_cues)[*i];
            x = cue.x;
            y = cue.y;
        }
    }
    image.sprite = shown ? "sprite2" : "";
}

}  // namespace lirik::pointers
