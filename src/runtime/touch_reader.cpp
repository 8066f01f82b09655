/*
 * Folds each frame's touch report into one lasting touch state, with positions held on the display
 * and travel measured in layer units. A press resets the travel and sets the point it is measured
 * from, so later frames of that touch depend on it. A touch that begins off the display is
 * reported as no touch until it ends.
 */
#include "runtime/touch_reader.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace lirik {

namespace {

bool on_display(Point p, Size display) {
    return p.x >= 0 && p.x < display.w && p.y >= 0 && p.y < display.h;
}

// Limits a point to the last whole pixel, 849 for a width of 850. The inner max keeps clamp's
// upper bound from falling below 0.
Point held_on(Point p, Size display) {
    return {std::clamp(p.x, 0.0, std::max(0.0, display.w - 1)),
            std::clamp(p.y, 0.0, std::max(0.0, display.h - 1))};
}

}  // namespace

const Touch& TouchReader::read(const TouchFrame& frame, Size display, Size layer) {
    const bool down = frame.pressed || frame.held || frame.released;
    const Point last{frame.x, frame.y};
    const std::span<const Point> points = !frame.trail.empty()
                                              ? std::span<const Point>(frame.trail)
                                              : std::span<const Point>(&last, down ? 1 : 0);

    if (frame.pressed) {
        // A press always has a front point: without a trail, the span holds the frame's own
        // position.
        m_off_display = !on_display(points.front(), display);
        m_down = held_on(points.front(), display);
        m_touch.travel = 0;
        m_touch.left_display = false;
    }
    if (m_off_display) {
        // Stays set while the touch is held, so sliding onto the display does not start it.
        m_off_display = frame.held && !frame.released;
        m_touch.pressed = m_touch.held = m_touch.released = false;
        return m_touch;
    }
    for (const Point& p : points) {
        if (!on_display(p, display)) m_touch.left_display = true;
        const Point at = held_on(p, display);
        const Point d = display_to_layer({at.x - m_down.x, at.y - m_down.y}, display, layer);
        // Keeps the greatest distance from the press point, not the path length: 30 units out and
        // back counts as 30.
        m_touch.travel = std::max(m_touch.travel, std::hypot(d.x, d.y));
    }
    const Point at = held_on(last, display);
    m_touch.pressed = frame.pressed;
    m_touch.held = frame.held;
    m_touch.released = frame.released;
    m_touch.raw_x = at.x;
    m_touch.raw_y = at.y;
    m_touch.scrolled = frame.scrolled && down;
    return m_touch;
}

}  // namespace lirik
