/*
 * Moves the entity up by k_button_nudge, once, at creation.
 */
#include "list/object29.h"

#include "list/song_button.h"

namespace lirik::list {

void object29::on_create(Context&) {
    y -= k_button_nudge;
}

}  // namespace lirik::list
