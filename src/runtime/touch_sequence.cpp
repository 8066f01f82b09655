/*
 * Turns a stream of touch events into one frame per take(), with at most one press or lift in
 * each. Events change the frame being built through apply(); one that can't join it yet is queued,
 * and take() replays the queue into the next frame.
 */
#include "runtime/touch_sequence.h"

#include <utility>

namespace lirik {

TouchFrame TouchSequence::take() {
    TouchFrame frame = m_touch;
    m_touch.pressed = false;
    m_touch.released = false;
    m_touch.trail.clear();
    // Most frames have nothing waiting: no new queue for them.
    if (m_waiting.empty()) return frame;
    // The queue is emptied before the replay, since add() would queue everything behind an event
    // still waiting.
    for (const Event& event : std::exchange(m_waiting, {}))
        add(event);
    return frame;
}

// Once one event waits, the ones after it wait too, so they keep their order.
void TouchSequence::add(const Event& event) {
    if (!m_waiting.empty() || !apply(event)) m_waiting.push_back(event);
}

bool TouchSequence::apply(const Event& event) {
    switch (event.type) {
        case Type::press:
            if (m_touch.released) return false;
            // Replacing the whole frame also clears scrolled from the touch before.
            m_touch = TouchFrame{true, true, false, event.x, event.y, {{event.x, event.y}}};
            return true;
        case Type::move:
            if (m_touch.held) {
                m_touch.x = event.x;
                m_touch.y = event.y;
                m_touch.trail.push_back({event.x, event.y});
            }
            return true;
        case Type::lift:
            if (!m_touch.held) return true;
            if (m_touch.pressed) return false;
            m_touch.held = false;
            m_touch.released = true;
            m_touch.x = event.x;
            m_touch.y = event.y;
            m_touch.trail.push_back({event.x, event.y});
            return true;
        case Type::scroll:
            if (m_touch.held) m_touch.scrolled = true;
            return true;
    }
    return true;
}

}  // namespace lirik
