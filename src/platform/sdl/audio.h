// The mixer on the audio device, on the frame clock (mixer::ScheduledAudio): the callback says
// when what it takes is heard and renders it. With no device the model alone keeps time, so the
// app behaves the same without a sound card.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/mixer/scheduled_audio.h"
#include "platform/sdl/server_latency.h"

namespace lirik::sdl {

// How the device's callback kept time: what the measurements of latency and underruns read.
struct DeviceTiming {
    long callbacks = 0;
    double worst_gap = 0;  // seconds between two callbacks, at worst
    // Callbacks that came more than two buffers' length after the one before: a device that
    // holds two buffers ran dry.
    long late = 0;
};

class DeviceAudio final : public mixer::ScheduledAudio {
  public:
    // The smallest power of two that played without underruns on two busy cores: 512 frames
    // at 22050 Hz, 23.2 ms.
    static int default_buffer_frames(int rate);

    // Opens the default device at the format with a buffer of `buffer_frames` (0: the
    // default), or falls back to the model alone (saying so once on stderr).
    static std::unique_ptr<DeviceAudio> open(mixer::TrackBank& bank, mixer::OutputFormat format,
                                             int buffer_frames = 0);
    ~DeviceAudio() override;

    void end_frame() override;
    bool has_device() const { return m_device != 0; }
    // Whether the sound server says when the output is heard (otherwise the device's buffer is
    // taken for the delay).
    bool server_reports() const;
    int buffer_frames() const { return m_buffer_frames; }
    DeviceTiming timing() const;
    // Starts the figures afresh, once the device has settled after opening.
    void reset_timing();

  protected:
    void lock() const override;
    void unlock() const override;
    bool heard() const override { return m_device != 0; }

  private:
    DeviceAudio(mixer::TrackBank& bank, mixer::OutputFormat format, int buffer_frames);
    static void callback(void* self, std::uint8_t* stream, int len);
    void note_callback(int frames);
    void server_report(FrameSchedule::Nanos now, double seconds);

    std::uint32_t m_device = 0;
    int m_buffer_frames = 0;
    // Written by the callback, under the device's lock.
    DeviceTiming m_timing;
    std::uint64_t m_last_callback = 0;
    long m_server_seen = 0;
    bool m_server_reports = false;
    std::unique_ptr<ServerLatency> m_server;  // stops before the device closes
};

}  // namespace lirik::sdl
