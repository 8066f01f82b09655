// Frames at a fixed rate on the shared frame schedule: the loop sleeps once a frame, to the next
// frame's time on the monotonic clock, and never spins.
#pragma once

#include <cstdint>

#include "runtime/frame_schedule.h"

namespace lirik::sdl {

class FramePacer {
  public:
    explicit FramePacer(int fps);

    // The frame running now is the first of a new run (at launch, and after the app was held).
    void restart();
    // Sleeps to the next frame's time (returns at once when it has passed) and begins it.
    void wait();

    // How late the frame begun by the last wait() started, in nanoseconds.
    FrameSchedule::Nanos last_lateness() const { return m_last_lateness; }
    const FrameSchedule& schedule() const { return m_schedule; }

    static FrameSchedule::Nanos now();

  private:
    FrameSchedule m_schedule;
    FrameSchedule::Nanos m_last_lateness = 0;
};

}  // namespace lirik::sdl
