// Records a PulseAudio source (the null sink's monitor) and says, for each read, when its last
// frame was played: the read's time less the latency the server gives for the recording, so the
// recording is placed on the monotonic clock by the server's own account, as the app's output is.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "heardcheck.h"

namespace lirik::heardcheck {

namespace {

std::atomic<bool> g_stop{false};

void on_signal(int) {
    g_stop = true;
}

std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int record(const Options& o) {
    const std::string& device = o.files[0];
    std::FILE* raw = std::fopen(o.files[1].c_str(), "wb");
    std::FILE* times = std::fopen(o.files[2].c_str(), "w");
    if (!raw || !times) {
        std::fprintf(stderr, "heardcheck: cannot write %s or %s\n", o.files[1].c_str(),
                     o.files[2].c_str());
        return 1;
    }
    pa_sample_spec sample{};
    sample.format = PA_SAMPLE_S16LE;
    sample.rate = 22050;
    sample.channels = 2;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = 256 * 4;  // reads of 256 frames: 11.6 ms
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "heardcheck", PA_STREAM_RECORD, device.c_str(), "record",
                                 &sample, nullptr, &attr, &error);
    if (!s) {
        std::fprintf(stderr, "heardcheck: cannot record %s: %s\n", device.c_str(),
                     pa_strerror(error));
        return 1;
    }
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::vector<char> buffer(256 * 4);
    std::int64_t total = 0;
    while (!g_stop) {
        if (pa_simple_read(s, buffer.data(), buffer.size(), &error) < 0) break;
        const std::int64_t at = now_ns();
        const pa_usec_t latency = pa_simple_get_latency(s, &error);
        std::fwrite(buffer.data(), 1, buffer.size(), raw);
        total += static_cast<std::int64_t>(buffer.size());
        std::fprintf(times, "%lld %lld %llu\n", static_cast<long long>(at),
                     static_cast<long long>(total), static_cast<unsigned long long>(latency));
    }
    pa_simple_free(s);
    std::fclose(raw);
    std::fclose(times);
    return 0;
}

}  // namespace lirik::heardcheck
