// The mixer on the audio device. With no device the tracks run on a clock of their own,
// silently, so the app behaves the same without a sound card.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/mixer/mixer_audio.h"

namespace lirik::sdl {

// How the device's callback kept time: what the measurements of latency and underruns read.
struct DeviceTiming {
    long callbacks = 0;
    double worst_gap = 0;  // seconds between two callbacks, at worst
    // Callbacks that came more than two buffers' length after the one before: a device that
    // holds two buffers ran dry.
    long late = 0;
    // From a play to the callback that first mixed it: how far behind the frame clock the
    // sound reaches the device.
    long pickups = 0;
    double pickup_total = 0;
    double worst_pickup = 0;
};

class DeviceAudio final : public mixer::MixerAudio {
  public:
    // The smallest power of two that played without underruns on two busy cores: 512 frames
    // at 22050 Hz, 23.2 ms.
    static int default_buffer_frames(int rate);

    // Opens the default device at the format with a buffer of `buffer_frames` (0: the
    // default), or falls back to the silent clock (saying so once on stderr).
    static std::unique_ptr<DeviceAudio> open(mixer::TrackBank& bank, mixer::OutputFormat format,
                                             int buffer_frames = 0);
    ~DeviceAudio() override;

    void play(std::string_view track) override;

    void end_frame() override;
    // Holds the output and the silent clock while something covers the app.
    void hold(bool on) override;
    bool has_device() const { return m_device != 0; }
    int buffer_frames() const { return m_buffer_frames; }
    DeviceTiming timing() const;
    // Starts the figures afresh, once the device has settled after opening.
    void reset_timing();

  protected:
    void lock() const override;
    void unlock() const override;
    bool heard() const override { return m_device != 0; }

  private:
    DeviceAudio(mixer::TrackBank& bank, mixer::OutputFormat format);
    static void callback(void* self, std::uint8_t* stream, int len);
    void note_callback(int frames);

    std::uint32_t m_device = 0;
    int m_buffer_frames = 0;
    bool m_held = false;
    std::uint64_t m_clock_from = 0;  // silent clock: counter value when it last advanced
    double m_clock_carry = 0;
    // Written by the callback, under the device's lock.
    DeviceTiming m_timing;
    std::uint64_t m_last_callback = 0;
    std::uint64_t m_play_at = 0;  // counter value of a play no callback has mixed yet
};

}  // namespace lirik::sdl
