// The app's frames on the browser's animation frames: the page calls in at the display's rate
// (60, 90, 120 Hz) and the app runs on the desktop's own frame schedule (runtime/frame_schedule.h):
// frame n at start + n / fps, at most one app frame per animation frame, so a late one is made
// up over the next calls, never in a burst, and a frame more than a few frames late (the tab was
// throttled, the device stalled) starts the schedule again from now. Free of the page, so the
// native tests check it.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/frame_schedule.h"

namespace lirik::web {

class FrameDeadlines {
  public:
    // Animation frames land on the display's vsync, not on our deadlines: one that comes this
    // close before a deadline counts as on it. Below half an interval of a 120 Hz display.
    static constexpr double k_early_ms = 4;

    explicit FrameDeadlines(int fps) : m_schedule(fps) {}

    // Starts the schedule again at the next call (launch, and after the page was hidden).
    void restart() { m_started = false; }

    // Called on every animation frame with its time; true when an app frame is due now.
    bool due(double now_ms) {
        const FrameSchedule::Nanos now = nanos(now_ms);
        m_new_run = !m_started;
        if (!m_started) {
            m_started = true;
            m_schedule.start(now);
        } else if (!m_schedule.due(now, nanos(k_early_ms))) {
            return false;
        }
        m_lateness = m_schedule.begin_frame(now);
        return true;
    }

    // How late the frame begun last started against its deadline, in seconds (0 when early or
    // the first of a run): a frame made up later shows the clock's place at its deadline.
    double lateness_seconds() const {
        return m_lateness > 0 ? static_cast<double>(m_lateness) * 1e-9 : 0.0;
    }

    // The schedule, for the audio to follow; whether the frame begun last started a run anew
    // (at launch, after a hide) rather than after a stall.
    const FrameSchedule& schedule() const { return m_schedule; }
    bool new_run() const { return m_new_run; }

    // The frame that ran last, counted from 0 at the start of its run.
    std::int64_t frame() const { return m_schedule.index() - 1; }
    long restarts() const { return m_schedule.restarts(); }

  private:
    static FrameSchedule::Nanos nanos(double ms) { return std::llround(ms * 1e6); }

    FrameSchedule m_schedule;
    bool m_started = false;
    bool m_new_run = false;
    FrameSchedule::Nanos m_lateness = 0;
};

}  // namespace lirik::web
