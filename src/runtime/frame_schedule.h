// When frames are due: frame n of a run is due at start + n / fps, in whole nanoseconds of any
// monotonic clock the caller reads, so the rate never drifts. A frame that starts a little late
// keeps the grid (the next ones run sooner to get back on it); a frame that starts more than a
// few periods late (the app was stopped, the machine stalled) starts a new run from that moment
// instead of running the missed frames in a burst. No clock is read here: every call is given
// the time, so a test drives it with made-up times and every loop (a sleeping desktop loop, a
// loop called back by the display) shares it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace lirik {

class FrameSchedule {
  public:
    using Nanos = std::int64_t;

    static constexpr int k_default_late_limit = 3;

    // late_limit: how many whole periods a frame may start behind its time and still keep the
    // grid; later than that, the run restarts.
    explicit FrameSchedule(int fps, int late_limit = k_default_late_limit);

    // A new run whose first frame is due at now.
    void start(Nanos now);
    // When the next frame is due.
    Nanos deadline() const { return m_anchor + offset(m_index); }
    // Whether the next frame is due at now, or within slack before it (a loop woken at display
    // refreshes takes the refresh nearest the frame's time).
    bool due(Nanos now, Nanos slack = 0) const { return now + slack >= deadline(); }
    // The next frame starts at now: it counts as run, and deadline() moves to the one after.
    // Returns how late it started (negative when early). Later than the limit, the frame
    // becomes the first of a new run from now and 0 is returned.
    Nanos begin_frame(Nanos now);

    // When the frame begun last was due: on the grid, or the moment a new run began.
    Nanos last_due() const { return m_anchor + offset(std::max<std::int64_t>(0, m_index - 1)); }
    // Frames begun since the last start or restart.
    std::int64_t index() const { return m_index; }
    long restarts() const { return m_restarts; }

  private:
    // Offset of frame n from the start of its run; exact for any n below 2^63 / 1e9 * fps.
    Nanos offset(std::int64_t n) const {
        return n / m_fps * k_second + n % m_fps * k_second / m_fps;
    }

    static constexpr Nanos k_second = 1'000'000'000;
    std::int64_t m_fps;
    Nanos m_late_limit;
    Nanos m_anchor = 0;
    std::int64_t m_index = 0;
    long m_restarts = 0;
};

}  // namespace lirik
