// Touch 0's events as a backend reads them (press, move, lift), dealt out one frame at a time.
#pragma once

#include <deque>

#include "runtime/input.h"

namespace lirik {

// Every touch is down for at least one frame, and a frame lifts one touch at most: a lift in the
// frame of its own press, and a press in the frame of a lift, wait for the next frame, and so
// does every touch event read after them. The drag scroller and the buttons judge a lift where
// it happened and a press from where it went down; a frame that carried both would mix them.
class TouchSequence {
  public:
    void press(double x, double y) { add({Type::press, x, y}); }
    // Moves a held touch; a pointer that moves with nothing held touches nothing.
    void move(double x, double y) { add({Type::move, x, y}); }
    void lift(double x, double y) { add({Type::lift, x, y}); }
    // The list scrolled by a step (wheel, keys): a touch down at that moment is a scroll, not a
    // tap, as a drag would be.
    void scroll() { add({Type::scroll, 0, 0}); }

    // Touch 0 in the frame that runs now; what waited opens the next one.
    TouchFrame take();

  private:
    enum class Type { press, move, lift, scroll };
    struct Event {
        Type type;
        double x, y;
    };

    void add(const Event& event);
    // False when the event belongs to the next frame.
    bool apply(const Event& event);

    TouchFrame m_touch;
    std::deque<Event> m_waiting;
};

}  // namespace lirik
