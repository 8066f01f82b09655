#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lirik::sdl {

// The power of two that holds 20 ms: 512 frames at 22050 Hz (23.2 ms). Half of it underran
// now and then on two busy cores, a quarter of it even when idle (scripts/device_latency.sh).
// A play waits up to one buffer for the callback that mixes it, and what the callback mixes
// plays after about one more buffer queued in the device.
int DeviceAudio::default_buffer_frames(int rate) {
    int n = 128;
    while (n < rate / 50)
        n *= 2;
    return n;
}

DeviceAudio::DeviceAudio(mixer::TrackBank& bank, mixer::OutputFormat format)
    : MixerAudio(bank, format) {}

std::unique_ptr<DeviceAudio> DeviceAudio::open(mixer::TrackBank& bank, mixer::OutputFormat format,
                                               int buffer_frames) {
    std::unique_ptr<DeviceAudio> a(new DeviceAudio(bank, format));
    const char* why = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
    } else {
        SDL_AudioSpec want{};
        want.freq = format.rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = static_cast<Uint16>(buffer_frames > 0 ? buffer_frames
                                                             : default_buffer_frames(format.rate));
        want.callback = &DeviceAudio::callback;
        want.userdata = a.get();
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts, and the mixer keeps its own format.
        a->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (a->m_device == 0) {
            why = SDL_GetError();
        } else {
            a->m_buffer_frames = have.samples;
            SDL_PauseAudioDevice(a->m_device, 0);
        }
    }
    if (a->m_device == 0)
        std::fprintf(stderr, "lirik: no audio device (%s); playing silently\n",
                     why && *why ? why : "unknown reason");
    return a;
}

DeviceAudio::~DeviceAudio() {
    if (m_device) SDL_CloseAudioDevice(m_device);
}

void DeviceAudio::callback(void* self, std::uint8_t* stream, int len) {
    auto* a = static_cast<DeviceAudio*>(self);
    const int frame_bytes = static_cast<int>(sizeof(float)) * a->format().channels;
    const int frames = len / frame_bytes;
    a->note_callback(frames);
    // SDL hands the stream as bytes; its format is the float format asked for.
    a->mixer().mix(reinterpret_cast<float*>(stream), frames);
}

void DeviceAudio::note_callback(int frames) {
    const std::uint64_t now = SDL_GetPerformanceCounter();
    const auto freq = static_cast<double>(SDL_GetPerformanceFrequency());
    DeviceTiming& t = m_timing;
    ++t.callbacks;
    if (m_last_callback != 0) {
        const double gap = static_cast<double>(now - m_last_callback) / freq;
        t.worst_gap = std::max(t.worst_gap, gap);
        if (gap > 2.0 * frames / format().rate) ++t.late;
    }
    m_last_callback = now;
    if (m_play_at != 0) {
        const double pickup = static_cast<double>(now - m_play_at) / freq;
        ++t.pickups;
        t.pickup_total += pickup;
        t.worst_pickup = std::max(t.worst_pickup, pickup);
        m_play_at = 0;
    }
}

void DeviceAudio::play(std::string_view track) {
    const std::uint64_t now = SDL_GetPerformanceCounter();
    MixerAudio::play(track);
    if (!m_device) return;
    lock();
    m_play_at = now;
    unlock();
}

void DeviceAudio::reset_timing() {
    lock();
    m_timing = {};
    m_play_at = 0;
    unlock();
}

DeviceTiming DeviceAudio::timing() const {
    lock();
    const DeviceTiming t = m_timing;
    unlock();
    return t;
}

void DeviceAudio::lock() const {
    if (m_device) SDL_LockAudioDevice(m_device);
}

void DeviceAudio::unlock() const {
    if (m_device) SDL_UnlockAudioDevice(m_device);
}

void DeviceAudio::hold(bool on) {
    if (on == m_held) return;
    m_held = on;
    if (m_device) SDL_PauseAudioDevice(m_device, on ? 1 : 0);
    m_clock_from = 0;
}

void DeviceAudio::end_frame() {
    if (!m_device && !m_held) {
        const std::uint64_t now = SDL_GetPerformanceCounter();
        if (m_clock_from != 0) {
            const double frames = static_cast<double>(now - m_clock_from) * format().rate /
                                      static_cast<double>(SDL_GetPerformanceFrequency()) +
                                  m_clock_carry;
            const double whole = std::floor(frames);
            m_clock_carry = frames - whole;
            mixer().skip(static_cast<int>(whole));
        }
        m_clock_from = now;
    }
    MixerAudio::end_frame();
}

}  // namespace lirik::sdl
