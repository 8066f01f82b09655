// The mixer on the audio device. With no device the tracks run on a clock of their own,
// silently, so the app behaves the same without a sound card.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mixer/mixer_audio.h"

namespace lirik::sdl {

class DeviceAudio final : public mixer::MixerAudio {
  public:
    // Opens the default device at the format, or falls back to the silent clock (saying so once
    // on stderr).
    static std::unique_ptr<DeviceAudio> open(mixer::TrackBank& bank, mixer::OutputFormat format);
    ~DeviceAudio() override;

    void end_frame() override;
    // Holds the output and the silent clock while something covers the app.
    void hold(bool on);
    bool has_device() const { return m_device != 0; }
    int buffer_frames() const { return m_buffer_frames; }

  protected:
    void lock() const override;
    void unlock() const override;

  private:
    DeviceAudio(mixer::TrackBank& bank, mixer::OutputFormat format);
    static void callback(void* self, std::uint8_t* stream, int len);

    std::uint32_t m_device = 0;
    int m_buffer_frames = 0;
    bool m_held = false;
    std::uint64_t m_clock_from = 0;  // silent clock: counter value when it last advanced
    double m_clock_carry = 0;
};

}  // namespace lirik::sdl
