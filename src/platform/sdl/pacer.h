// Frames at a fixed rate on a deadline schedule: frame n is due at start + n / rate, so the
// rate never drifts; a frame that overruns lets the next start at once, and the schedule holds.
#pragma once

#include <cstdint>

namespace lirik::sdl {

// The schedule alone, in counter ticks, so it can be checked without a clock.
class FrameSchedule {
  public:
    FrameSchedule(std::uint64_t ticks_per_second, int fps) : m_freq(ticks_per_second), m_fps(fps) {}

    void start(std::uint64_t now) {
        m_anchor = now;
        m_frame = 0;
    }
    // The deadline of the frame after the current one; the current frame then counts as done.
    std::uint64_t next_deadline() {
        ++m_frame;
        return m_anchor +
               static_cast<std::uint64_t>(m_frame) * m_freq / static_cast<unsigned>(m_fps);
    }
    std::int64_t frame() const { return m_frame; }

  private:
    std::uint64_t m_freq;
    int m_fps;
    std::uint64_t m_anchor = 0;
    std::int64_t m_frame = 0;
};

class FramePacer {
  public:
    explicit FramePacer(int fps);

    // Starts the schedule now (at launch, and after the app was held).
    void restart();
    // Waits for the next frame's deadline; returns at once when it has passed.
    void wait();
    long overruns() const { return m_overruns; }

  private:
    FrameSchedule m_schedule;
    std::uint64_t m_freq;
    long m_overruns = 0;
};

}  // namespace lirik::sdl
