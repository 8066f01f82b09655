// What the sound server says of the app's own stream: how long what was written last takes to
// be heard (the server's buffer and its sink's latency), asked ten times a second on a thread
// of its own. Only a PulseAudio server (or one that speaks its protocol) is asked; elsewhere the
// device's buffer is all that is known.
#pragma once

#include <functional>
#include <memory>

#include "runtime/frame_schedule.h"

namespace lirik::sdl {

class ServerLatency {
  public:
    // `report(now, seconds)`: at `now` (the monotonic clock), what had been written is heard
    // `seconds` later. Called on the asking thread.
    using Report = std::function<void(FrameSchedule::Nanos now, double seconds)>;

    // Null when the driver is not one to ask, or no server answers.
    static std::unique_ptr<ServerLatency> start(const char* driver, Report report);
    virtual ~ServerLatency() = default;
};

}  // namespace lirik::sdl
