#include "platform/sdl/pacer.h"

#include <cerrno>
#include <ctime>

namespace lirik::sdl {

namespace {

constexpr FrameSchedule::Nanos k_second = 1'000'000'000;

// One sleep to an absolute time: however long the wake-up takes, the next frame's time is not
// pushed back, and a signal only resumes the same sleep.
void sleep_until(FrameSchedule::Nanos deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / k_second);
    ts.tv_nsec = static_cast<long>(deadline % k_second);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace

FrameSchedule::Nanos FramePacer::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<FrameSchedule::Nanos>(ts.tv_sec) * k_second + ts.tv_nsec;
}

FramePacer::FramePacer(int fps) : m_schedule(fps) {
    restart();
}

void FramePacer::restart() {
    const FrameSchedule::Nanos t = now();
    m_schedule.start(t);
    m_schedule.begin_frame(t);
    m_last_lateness = 0;
}

void FramePacer::wait() {
    const FrameSchedule::Nanos deadline = m_schedule.deadline();
    if (now() < deadline) sleep_until(deadline);
    m_last_lateness = m_schedule.begin_frame(now());
}

}  // namespace lirik::sdl
