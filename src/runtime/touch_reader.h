// Touch 0 as far as the display shows the layout: what the world's handlers see of the
// backends' touch frames, and what the desktop's ad card reads, so both judge a touch alike.
#pragma once

#include "runtime/geometry.h"
#include "runtime/input.h"

namespace lirik {

// Touch 0 as a handler sees it. Raw positions are display pixels, always on the display (a
// touch that went down off it is not seen at all); travel is the farthest the touch has been
// from where it went down, in the units of the layer it is read through.
struct Touch {
    bool pressed = false;
    bool held = false;
    bool released = false;
    double raw_x = 0, raw_y = 0;
    double travel = 0;
    bool left_display = false;  // a point of it lay off the display: held at the edge since
    bool scrolled = false;      // the list scrolled by a step (wheel, keys) while it was down

    // Whether it is (so far) a tap: it stayed on the display within `slop` of where it went
    // down, and nothing scrolled the list under it.
    bool tap_within(double slop) const { return travel <= slop && !left_display && !scrolled; }
};

class TouchReader {
  public:
    // This frame's touch on a display of `display` pixels; travel in units of `layer`
    // stretched over the display. A touch that goes down off the display touches nothing until
    // it lifts; a point of one that leaves it is held at its last pixel, so a release never
    // lands on what lies beyond the view.
    const Touch& read(const TouchFrame& frame, Size display, Size layer);
    const Touch& touch() const { return m_touch; }

  private:
    Touch m_touch;
    Point m_down;
    bool m_off_display = false;  // the touch now down went down off the display
};

}  // namespace lirik
