/*
 * Steps along a grid of due times by counting frames, and begins a new grid when a frame starts
 * too late.
 */
#include "runtime/frame_schedule.h"

#include <algorithm>

namespace lirik {

// At 30 fps the default limit is 3 * 33333333 = 99999999 ns.
FrameSchedule::FrameSchedule(int fps, int late_limit)
    : m_fps(std::max(1, fps)),
      m_late_limit(std::max(0, late_limit) * (k_second / std::max(1, fps))) {}

void FrameSchedule::start(Nanos now) {
    m_anchor = now;
    m_index = 0;
}

FrameSchedule::Nanos FrameSchedule::begin_frame(Nanos now) {
    Nanos late = now - deadline();
    if (late > m_late_limit) {
        start(now);
        ++m_restarts;
        late = 0;
    }
    // Also runs after a restart, so the late frame counts as the new run's first.
    ++m_index;
    return late;
}

}  // namespace lirik
