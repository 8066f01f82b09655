// A renderer that paints nothing; the world keeps the last frame's drawing for the trace.
#pragma once

#include "runtime/drawing.h"

namespace lirik::headless {

class NullRenderer final : public Renderer {
  public:
    void render(const FrameDrawing&) override {}
};

}  // namespace lirik::headless
