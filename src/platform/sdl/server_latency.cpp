/*
 * Asks a PulseAudio server, from a thread of its own, how late the process's sound is heard, and
 * passes each answer to the Report callback. start() accepts two driver names, and open() connects
 * the context before it starts the thread. From then on run() both sends the questions and
 * dispatches the replies, so on_info() and the report run on that same thread. Destruction stops
 * and joins the thread before it touches the context or the loop.
 */
#include "platform/sdl/server_latency.h"

#if defined(LIRIK_HAVE_PULSE)

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/sdl/pacer.h"

namespace lirik::sdl {

namespace {

// What the server holds moves little between questions; each costs a round trip and the
// listing of every stream.
constexpr int k_ask_every_ms = 100;

class PulseLatency final : public ServerLatency {
  public:
    explicit PulseLatency(Report report) : m_report(std::move(report)) {}

    bool open() {
        m_loop = pa_mainloop_new();
        if (!m_loop) return false;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "lirik latency");
        if (!m_context ||
            pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        // Started last: a failure above leaves no thread to join, and the destructor frees
        // whatever was made.
        m_thread = std::thread([this] { run(); });
        return true;
    }

    ~PulseLatency() override {
        m_stop = true;
        if (m_thread.joinable()) {
            // The loop may be asleep in its poll; the wakeup lets it see m_stop at once instead of
            // after the timeout.
            pa_mainloop_wakeup(m_loop);
            m_thread.join();
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_mainloop_free(m_loop);
    }

  private:
    void run() {
        FrameSchedule::Nanos next = 0;
        while (!m_stop) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            // A failed or closed connection ends the thread for good; the reports just cease.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            const FrameSchedule::Nanos now = FramePacer::now();
            if (state == PA_CONTEXT_READY && !m_asking && now >= next) {
                m_asking = true;
                next = now + k_ask_every_ms * 1'000'000LL;
                pa_operation* op = pa_context_get_sink_input_info_list(m_context, &on_info, this);
                if (op) pa_operation_unref(op);
            }
            // The timeout is in microseconds, 100 * 1000 for 100 ms, so the loop comes round to
            // ask again even when the server sends nothing.
            if (pa_mainloop_prepare(m_loop, k_ask_every_ms * 1000) < 0) break;
            if (pa_mainloop_poll(m_loop) < 0) break;
            if (pa_mainloop_dispatch(m_loop) < 0) break;
        }
    }

    // The app's stream is the sink input of this process.
    static void on_info(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
        auto* p = static_cast<PulseLatency*>(self);
        // The list arrives one call per stream, then a last call with eol set: positive at the
        // end, negative on an error. Either allows the next question.
        if (eol != 0 || !info) {
            p->m_asking = false;
            return;
        }
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!pid || std::string_view(pid) != std::to_string(getpid())) return;
        // Both are in microseconds: 20000 in the buffer and 30000 in the sink make 0.05 seconds.
        const double seconds = static_cast<double>(info->buffer_usec + info->sink_usec) * 1e-6;
        p->m_report(FramePacer::now(), seconds);
    }

    Report m_report;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Needs no atomic: only the loop's thread uses it once that has started.
    bool m_asking = false;
};

}  // namespace

std::unique_ptr<ServerLatency> ServerLatency::start(const char* driver, Report report) {
    const std::string_view d = driver ? driver : "";
    if (d != "pulseaudio" && d != "pipewire") return nullptr;
    auto p = std::make_unique<PulseLatency>(std::move(report));
    if (!p->open()) return nullptr;
    return p;
}

}  // namespace lirik::sdl

#else

namespace lirik::sdl {

std::unique_ptr<ServerLatency> ServerLatency::start(const char*, Report) {
    return nullptr;
}

}  // namespace lirik::sdl

#endif
