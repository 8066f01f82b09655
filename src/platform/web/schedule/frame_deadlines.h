// The app's frames on the browser's animation frames: the page calls in at the display's rate
// (60, 90, 120 Hz), the app runs frame n at start + n / fps. At most one app frame per
// animation frame, so a late one is made up over the next calls, never in a burst; a frame
// more than a few frames late (the tab was throttled, the device stalled) starts the schedule
// again from now instead of racing to catch up. Free of the page, so the native tests check it.
#pragma once

#include <cstdint>

namespace lirik::web {

class FrameDeadlines {
  public:
    // Animation frames land on the display's vsync, not on our deadlines: one that comes this
    // close before a deadline counts as on it. Below half an interval of a 120 Hz display.
    static constexpr double k_early_ms = 4;
    static constexpr int k_restart_after_frames = 3;

    explicit FrameDeadlines(int fps) : m_period_ms(1000.0 / fps) {}

    // Starts the schedule again at the next call (launch, and after the page was hidden).
    void restart() { m_started = false; }

    // Called on every animation frame with its time; true when an app frame is due now.
    bool due(double now_ms) {
        if (!m_started) {
            begin(now_ms);
            return true;
        }
        const double deadline = m_anchor_ms + static_cast<double>(m_frame + 1) * m_period_ms;
        if (now_ms + k_early_ms < deadline) return false;
        if (now_ms - deadline > k_restart_after_frames * m_period_ms) {
            ++m_restarts;
            begin(now_ms);
            return true;
        }
        ++m_frame;
        return true;
    }

    std::int64_t frame() const { return m_frame; }
    long restarts() const { return m_restarts; }

  private:
    void begin(double now_ms) {
        m_started = true;
        m_anchor_ms = now_ms;
        m_frame = 0;
    }

    double m_period_ms;
    bool m_started = false;
    double m_anchor_ms = 0;
    std::int64_t m_frame = 0;
    long m_restarts = 0;
};

}  // namespace lirik::web
