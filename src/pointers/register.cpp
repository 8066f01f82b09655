/*
 * Hands the marker, cursor and camera types to the registry; the camera finds the other two by
 * kind name.
 */
#include "pointers/register.h"
#include "pointers/line_marker.h"
#include "pointers/lyric_camera.h"
#include "pointers/word_cursor.h"

namespace lirik::pointers {

void register_kinds(KindRegistry& kinds) {
    kinds.add<pointers::LineMarker>();
    kinds.add<pointers::WordCursor>();
    kinds.add<pointers::LyricCamera>();
}

}  // namespace lirik::pointers
