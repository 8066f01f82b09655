/*
 * Lifts the entity by k_button_nudge, once, when it is created.
 */
#include "list/inert_button.h"

#include "list/song_button.h"

namespace lirik::list {

void InertButton::on_create(Context&) {
    y -= k_button_nudge;
}

}  // namespace lirik::list
