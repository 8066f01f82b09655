#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/sdl/pacer.h"

namespace lirik::sdl {

namespace {

// Beyond the device's two buffers, the lead leaves a frame's work this much room before its
// commands are due at the output.
constexpr double k_lead_margin_seconds = 0.02;
// The server's reports while the stream settles in (its first second and a half) are passed over.
constexpr long k_settling_reports = 75;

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
    : ScheduledAudio(bank, format, 0), m_buffer_frames(buffer_frames) {}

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

// Once the stream has settled, the server's word is when the output is heard: what it says of
// the app's stream, against what the app had rendered by then.
void DeviceAudio::server_report(FrameSchedule::Nanos now, double seconds) {
    lock();
    if (++m_server_seen > k_settling_reports) {
        if (!m_server_reports) take_reports_from_their_latest();
        m_server_reports = true;
        heard_at(rendered(), now + static_cast<FrameSchedule::Nanos>(seconds * 1e9));
    }
    unlock();
}

bool DeviceAudio::server_reports() const {
    lock();
    const bool on = m_server_reports;
    unlock();
    return on;
}

// SDL hands the stream as bytes; its format is the float format asked for. Until the server
// speaks, what a callback renders is taken to play once the buffer the device holds has played.
void DeviceAudio::callback(void* self, std::uint8_t* stream, int len) {
    auto* a = static_cast<DeviceAudio*>(self);
    const int frame_bytes = static_cast<int>(sizeof(float)) * a->format().channels;
    const int frames = len / frame_bytes;
    a->note_callback(frames);
    if (!a->m_server_reports) {
        const auto held = static_cast<FrameSchedule::Nanos>(
            static_cast<double>(a->m_buffer_frames) / a->format().rate * 1e9);
        a->heard_at(a->rendered(), FramePacer::now() + held);
    }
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

void DeviceAudio::end_frame() {
    ScheduledAudio::end_frame();
    if (!m_device) drop_output();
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
