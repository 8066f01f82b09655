// The lyric line being sung, read off a frame's drawing: the line of the lyric block nearest the
// word cursor, or the line marker when no cursor shows. The page mirrors it for screen readers;
// the world knows nothing of it.
#pragma once

#include <string>

#include "runtime/drawing.h"

namespace lirik::web {

// Empty while no pointer shows (before the first line, or off the player).
std::string sung_line(const FrameDrawing& drawing);

}  // namespace lirik::web
