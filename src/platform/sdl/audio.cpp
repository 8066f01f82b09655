#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/pacer.h"

namespace lirik::sdl {

namespace {

// Beyond the device's two buffers, the lead leaves a frame's work this much room before its
// commands are due at the output.
constexpr double k_lead_margin_seconds = 0.02;
// The server's reports that set the delay (two seconds of them, after half a second of the stream
// settling in), and the callbacks whose times are its other half.
constexpr std::size_t k_server_reports = 100;
constexpr std::size_t k_callback_reports = 101;
constexpr long k_settling_reports = 25;

}  // namespace

// The power of two that holds 20 ms: 512 frames at 22050 Hz (23.2 ms). Half of it underran
// now and then on two busy cores, a quarter of it even when idle (scripts/device_latency.sh).
int DeviceAudio::default_buffer_frames(int rate) {
    int n = 128;
    while (n < rate / 50)
        n *= 2;
    return n;
}

DeviceAudio::DeviceAudio(mixer::TrackBank& bank, mixer::OutputFormat format, int buffer_frames)
    : ScheduledAudio(bank, format, 0), m_buffer_frames(buffer_frames) {
    m_callback_zero.reserve(k_callback_reports);
    m_server_zero.reserve(k_server_reports);
}

std::unique_ptr<DeviceAudio> DeviceAudio::open(mixer::TrackBank& bank, mixer::OutputFormat format,
                                               int buffer_frames) {
    if (buffer_frames <= 0) buffer_frames = default_buffer_frames(format.rate);
    std::unique_ptr<DeviceAudio> a(new DeviceAudio(bank, format, buffer_frames));
    const char* why = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
    } else {
        SDL_AudioSpec want{};
        want.freq = format.rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = static_cast<Uint16>(buffer_frames);
        want.callback = &DeviceAudio::callback;
        want.userdata = a.get();
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts, and the mixer keeps its own format.
        a->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (a->m_device == 0) {
            why = SDL_GetError();
        } else {
            a->m_buffer_frames = have.samples;
            a->m_delay_ns = static_cast<double>(have.samples) / format.rate * 1e9;
            // What a callback renders is heard after the buffer the device holds: a frame's
            // commands must reach the output before that.
            a->set_lead(2.0 * have.samples / format.rate + k_lead_margin_seconds);
            SDL_PauseAudioDevice(a->m_device, 0);
            DeviceAudio* raw = a.get();
            a->m_server = ServerLatency::start(SDL_GetCurrentAudioDriver(),
                                               [raw](FrameSchedule::Nanos now, double seconds) {
                                                   raw->server_report(now, seconds);
                                               });
        }
    }
    if (a->m_device == 0)
        std::fprintf(stderr, "lirik: no audio device (%s); playing silently\n",
                     why && *why ? why : "unknown reason");
    return a;
}

DeviceAudio::~DeviceAudio() {
    m_server.reset();
    if (m_device) SDL_CloseAudioDevice(m_device);
}

// Enough of the server's reports make its delay hold still to a millisecond; the output's time
// is taken again from then on.
void DeviceAudio::server_report(FrameSchedule::Nanos now, double seconds) {
    lock();
    // The stream's first moments are it settling in: their reports are passed over.
    if (++m_server_seen > k_settling_reports && !m_server_reports && !m_callback_zero.empty()) {
        m_server_zero.push_back(static_cast<double>(now) + seconds * 1e9 -
                                static_cast<double>(rendered()) / format().rate * 1e9);
        if (m_server_zero.size() >= k_server_reports) {
            m_delay_ns = mixer::middle_mean(m_server_zero) - mixer::middle_mean(m_callback_zero);
            m_server_reports = true;
            forget_heard();
        }
    }
    unlock();
}

bool DeviceAudio::server_reports() const {
    lock();
    const bool on = m_server_reports;
    unlock();
    return on;
}

// SDL hands the stream as bytes; its format is the float format asked for. What a callback
// renders is heard a fixed delay after the callback's time: the device's buffer, or what the
// server said.
void DeviceAudio::callback(void* self, std::uint8_t* stream, int len) {
    auto* a = static_cast<DeviceAudio*>(self);
    const int frame_bytes = static_cast<int>(sizeof(float)) * a->format().channels;
    const int frames = len / frame_bytes;
    a->note_callback(frames);
    const FrameSchedule::Nanos now = FramePacer::now();
    const double zero =
        static_cast<double>(now) - static_cast<double>(a->rendered()) / a->format().rate * 1e9;
    if (a->m_callback_zero.size() < k_callback_reports) {
        a->m_callback_zero.push_back(zero);
    } else {
        a->m_callback_zero[a->m_callback_next] = zero;
        a->m_callback_next = (a->m_callback_next + 1) % k_callback_reports;
    }
    a->heard_at(a->rendered(), now + static_cast<FrameSchedule::Nanos>(a->m_delay_ns));
    a->render(reinterpret_cast<float*>(stream), frames);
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
}

void DeviceAudio::play(std::string_view track) {
    ++m_plays;
    ScheduledAudio::play(track);
}

void DeviceAudio::end_frame() {
    ScheduledAudio::end_frame();
    if (!m_device) drop_output();
    // The server has said what it had to; its thread goes.
    if (m_server && server_reports()) m_server.reset();
}

void DeviceAudio::reset_timing() {
    lock();
    m_timing = {};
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

}  // namespace lirik::sdl
