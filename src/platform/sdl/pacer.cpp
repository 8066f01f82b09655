#include "platform/sdl/pacer.h"

#include <SDL.h>

#include <chrono>
#include <thread>

namespace lirik::sdl {

FramePacer::FramePacer(int fps)
    : m_schedule(SDL_GetPerformanceFrequency(), fps), m_freq(SDL_GetPerformanceFrequency()) {
    restart();
}

void FramePacer::restart() {
    m_schedule.start(SDL_GetPerformanceCounter());
}

// Coarse sleep to about 2 ms before the deadline, a fine sleep to just before it, then a short
// spin on the counter: on time to a few microseconds without burning a core.
void FramePacer::wait() {
    const std::uint64_t deadline = m_schedule.next_deadline();
    std::uint64_t now = SDL_GetPerformanceCounter();
    if (now >= deadline) {
        ++m_overruns;
        return;
    }
    const auto micros = [&](std::uint64_t ticks) {
        return static_cast<std::int64_t>(ticks * 1'000'000 / m_freq);
    };
    std::int64_t left = micros(deadline - now);
    if (left > 2000) SDL_Delay(static_cast<Uint32>((left - 2000) / 1000));
    now = SDL_GetPerformanceCounter();
    if (now < deadline) {
        left = micros(deadline - now);
        if (left > 250) std::this_thread::sleep_for(std::chrono::microseconds(left - 200));
    }
    while (SDL_GetPerformanceCounter() < deadline) {
    }
}

}  // namespace lirik::sdl
