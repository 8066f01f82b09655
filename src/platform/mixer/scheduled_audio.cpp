#include "platform/mixer/scheduled_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

namespace lirik::mixer {

namespace {

constexpr double k_frame_seconds = 1.0 / 30.0;
constexpr FrameSchedule::Nanos k_frame_ns = 1'000'000'000 / 30;
constexpr double k_ns = 1e9;
// How many of the device's last reports the heard time is taken from: five seconds of a
// server's, six of a device's callbacks.
constexpr std::size_t k_heard_reports = 250;
// The schedule moves towards the output only once they are this far apart, and then a sample a
// frame until they meet: the reports' own scatter moves nothing, a drift of the device's clock
// against the frames' clock is followed.
constexpr double k_follow_from_seconds = 0.002;
// Beyond this the output is taken to have moved (a device that restarted, a server that changed
// its latency): the schedule starts again from it. Below it, the schedule follows the output a
// sample a frame, so the device's clock and the frames' clock may drift apart unheard. Either
// way a voice that plays goes on as it was: what it drifted is taken back at its next replay,
// as the resynchroniser means it to be, with no cut of its own.
constexpr double k_reanchor_seconds = 0.008;
// Far more than a lead's worth of frames ever gives the output.
constexpr std::size_t k_most_queued = 256;
// The heard time is worked out again once this many reports have come since it last was (a
// fifth of a second of a device's callbacks): the figure over the whole window moves by a
// fraction of a report's scatter meanwhile, and a frame no longer sorts the window each time.
constexpr long k_reports_between_refreshes = 8;
// Reports older than this no longer place the output.
constexpr double k_stale_seconds = 1.0;
// A command due further ahead than this was placed by what the output said before it moved:
// it takes effect at once rather than hold back every command behind it.
constexpr double k_furthest_seconds = 2.0;

}  // namespace

double middle_mean(std::vector<double>& values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t from = values.size() / 4;
    const std::size_t to = values.size() - values.size() / 4;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += values[i] - values[from];
    return values[from] + sum / static_cast<double>(to - from);
}

ScheduledAudio::ScheduledAudio(TrackBank& bank, OutputFormat format, double lead_seconds)
    : MixerAudio(bank, format), m_lead(std::llround(std::max(0.0, lead_seconds) * k_ns)) {
    m_heard.reserve(k_heard_reports);
    m_heard_copy.reserve(k_heard_reports);
}

void ScheduledAudio::add_voice(std::string_view track, double seconds,
                               std::unique_ptr<Decoder> decoder) {
    if (!decoder) decoder = open_track(track);
    if (!decoder) return;
    const std::int64_t start = std::llround((seconds + lead()) * decoder->format().rate);
    if (start >= decoder->format().frames) return;
    if (start > 0 && !decoder->seek(start)) return;
    Command c{Command::Kind::add, std::string(track), std::move(decoder), start, 0};
    m_pending.push_back(std::move(c));
}

void ScheduledAudio::play(std::string_view track) {
    // The model's voice lasts the track's length whatever the device makes of it.
    auto decoder = open_track(track);
    if (!decoder) return;
    const TrackFormat f = decoder->format();
    const double start = start_position(track);
    m_model.push_back({std::string(track), start, static_cast<double>(f.frames) / f.rate});
    // The same open plays: each open vets the whole file again.
    add_voice(track, start, std::move(decoder));
}

void ScheduledAudio::stop(std::string_view track) {
    std::erase_if(m_model, [&](const ModelVoice& v) { return v.track == track; });
    m_pending.push_back({Command::Kind::stop, std::string(track), nullptr, 0, 0});
}

void ScheduledAudio::stop_all() {
    m_model.clear();
    m_pending.push_back({Command::Kind::stop_all, {}, nullptr, 0, 0});
}

void ScheduledAudio::pause_all() {
    if (m_paused) return;
    m_paused = true;
    m_pending.push_back({Command::Kind::pause, {}, nullptr, 0, 0});
}

void ScheduledAudio::resume_all() {
    if (!m_paused) return;
    m_paused = false;
    m_pending.push_back({Command::Kind::resume, {}, nullptr, 0, 0});
}

bool ScheduledAudio::is_playing(std::string_view track) const {
    return std::any_of(m_model.begin(), m_model.end(),
                       [&](const ModelVoice& v) { return v.track == track; });
}

std::vector<double> ScheduledAudio::model_positions(std::string_view track) const {
    std::vector<double> out;
    for (const ModelVoice& v : m_model)
        if (v.track == track) out.push_back(v.position);
    return out;
}

// The frame's commands take effect where the frame is heard; then the model moves on a frame.
void ScheduledAudio::end_frame() {
    publish(m_target);
    // Until the next frame begins, what must take effect at once (a hold) takes effect where
    // that frame will.
    m_due += k_frame_ns;
    m_target = on_grid(m_due);
    if (!m_paused) {
        for (ModelVoice& v : m_model)
            v.position += k_frame_seconds;
        // The same slack as the simulator's: a length of whole frames ends on its last frame.
        std::erase_if(m_model, [](const ModelVoice& v) { return v.position >= v.length - 1e-9; });
    }
    MixerAudio::end_frame();
}

// A hold begins or ends with the frame that stands begun: the world did not run it, so the
// model's next frame takes up from the very place the hold began.
void ScheduledAudio::hold(bool on) {
    if (on == m_held) return;
    m_held = on;
    m_pending.push_back({on ? Command::Kind::hold : Command::Kind::release, {}, nullptr, 0, 0});
    publish(m_target);
}

std::optional<std::int64_t> ScheduledAudio::mapped(Nanos due) {
    // The output frame heard at `due` + the lead, from when the device's reports say frame 0 is
    // heard; none before the device has said anything.
    lock();
    // An output that said nothing for a while was stopped (a page's sound suspended while it
    // was hidden): what it said before no longer places it.
    if (!m_heard.empty() && static_cast<double>(due - m_last_heard) > k_stale_seconds * k_ns) {
        m_heard.clear();
        m_heard_next = 0;
    }
    if (m_heard.empty()) {
        m_zero_known = false;
        unlock();
        return std::nullopt;
    }
    // While the window fills (and after it was let go), every report counts; once full, a few
    // more move it little.
    const bool refresh = !m_zero_known || m_heard.size() < k_heard_reports ||
                         m_reports_since_zero >= k_reports_between_refreshes;
    if (refresh) {
        m_heard_copy = m_heard;
        m_reports_since_zero = 0;
    }
    const bool latest = m_latest;
    unlock();
    if (refresh) {
        if (latest) {
            // Past the odd report that is late itself.
            const auto at =
                m_heard_copy.begin() + static_cast<std::ptrdiff_t>(m_heard_copy.size() * 9 / 10);
            std::nth_element(m_heard_copy.begin(), at, m_heard_copy.end());
            m_zero = *at;
        } else {
            m_zero = middle_mean(m_heard_copy);
        }
        m_zero_known = true;
    }
    return std::llround((static_cast<double>(due + m_lead) - m_zero) * format().rate / k_ns);
}

std::int64_t ScheduledAudio::on_grid(Nanos due) const {
    return m_anchor_at +
           std::llround(static_cast<double>(due - m_anchor_due) * format().rate / k_ns);
}

void ScheduledAudio::begin_frame(Nanos due, Run run) {
    const double rate = format().rate;
    m_due = due;
    bool replace = run == Run::after_stall;
    if (const std::optional<std::int64_t> want = mapped(due)) {
        const std::int64_t error = *want - on_grid(due);
        if (!m_anchored || run != Run::same) {
            m_anchored = true;
            m_anchor_due = due;
            m_anchor_at = *want;
        } else if (static_cast<double>(std::llabs(error)) > k_reanchor_seconds * rate) {
            m_anchor_due = due;
            m_anchor_at = *want;
        } else {
            if (static_cast<double>(std::llabs(error)) > k_follow_from_seconds * rate)
                m_following = true;
            if (std::llabs(error) <= 1) m_following = false;
            if (m_following) m_anchor_at += error > 0 ? 1 : -1;
        }
    } else if (!m_anchored) {
        // Nothing heard yet: what was rendered is taken to be heard now, and the first report
        // moves the schedule to where the device says.
        lock();
        const std::int64_t rendered = m_rendered;
        unlock();
        m_anchor_due = due;
        m_anchor_at = rendered + std::llround(static_cast<double>(m_lead) * rate / k_ns);
    }
    m_target = on_grid(due);
    // What came after the last frame's end (a screen that started) belongs to this frame.
    publish(m_target);
    if (replace) replace_voices();
}

void ScheduledAudio::follow(const FrameSchedule& schedule, bool new_run) {
    const bool stalled = schedule.restarts() != m_restarts_seen;
    m_restarts_seen = schedule.restarts();
    begin_frame(schedule.last_due(),
                new_run ? Run::after_hold : (stalled ? Run::after_stall : Run::same));
}

void ScheduledAudio::drop_output() {
    lock();
    m_queue.clear();
    unlock();
}

// The stop and replay of a resynchronisation, for every voice at once, each at the place its
// model voice stands: what the device played on while the clock did not is taken back.
void ScheduledAudio::replace_voices() {
    if (m_model.empty()) return;
    std::set<std::string, std::less<>> tracks;
    for (const ModelVoice& v : m_model)
        tracks.insert(v.track);
    for (const std::string& t : tracks)
        m_pending.push_back({Command::Kind::stop, t, nullptr, 0, 0});
    for (const ModelVoice& v : m_model)
        add_voice(v.track, v.position);
    publish(m_target);
    lock();
    ++m_figures.replaced;
    unlock();
}

void ScheduledAudio::publish(std::int64_t at) {
    if (m_pending.empty()) return;
    lock();
    for (Command& c : m_pending) {
        c.at = at;
        m_queue.push_back(std::move(c));
    }
    // An output that takes nothing (a page whose sound is not unlocked yet) gets what it owes
    // all at once, so the commands and their decoders do not pile up.
    while (m_queue.size() > k_most_queued) {
        apply(m_queue.front());
        m_queue.pop_front();
    }
    unlock();
    m_pending.clear();
}

void ScheduledAudio::apply(Command& c) {
    Mixer& m = mixer();
    switch (c.kind) {
        case Command::Kind::add:
            m.add(std::move(c.track), std::move(c.decoder), c.start);
            break;
        case Command::Kind::stop:
            m.stop(c.track);
            break;
        case Command::Kind::stop_all:
            m.stop_all();
            break;
        case Command::Kind::pause:
            m.pause_all();
            break;
        case Command::Kind::resume:
            m.resume_all();
            break;
        case Command::Kind::hold:
            m.hold(true);
            break;
        case Command::Kind::release:
            m.hold(false);
            break;
    }
}

void ScheduledAudio::render(float* out, int frames) {
    const int channels = format().channels;
    int done = 0;
    while (true) {
        const auto furthest =
            m_rendered + static_cast<std::int64_t>(k_furthest_seconds * format().rate);
        while (!m_queue.empty() &&
               (m_queue.front().at <= m_rendered || m_queue.front().at > furthest)) {
            Command& c = m_queue.front();
            if (c.at < m_rendered) {
                ++m_figures.late;
                m_figures.worst_late = std::max(
                    m_figures.worst_late, static_cast<double>(m_rendered - c.at) / format().rate);
            }
            apply(c);
            m_queue.pop_front();
        }
        if (done >= frames) break;
        int n = frames - done;
        if (!m_queue.empty())
            n = static_cast<int>(std::min<std::int64_t>(n, m_queue.front().at - m_rendered));
        mixer().mix(out + static_cast<std::ptrdiff_t>(done) * channels, n);
        done += n;
        m_rendered += n;
    }
}

void ScheduledAudio::heard_at(std::int64_t index, Nanos heard) {
    m_last_heard = heard;
    ++m_reports_since_zero;
    const double zero =
        static_cast<double>(heard) - static_cast<double>(index) / format().rate * k_ns;
    if (m_heard.size() < k_heard_reports) {
        m_heard.push_back(zero);
    } else {
        m_heard[m_heard_next] = zero;
        m_heard_next = (m_heard_next + 1) % k_heard_reports;
    }
}

ScheduledAudio::Figures ScheduledAudio::figures() const {
    lock();
    const Figures f = m_figures;
    unlock();
    return f;
}

}  // namespace lirik::mixer
