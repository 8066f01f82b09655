#include "platform/web/output/fed_voices.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/mixer/decoder.h"

namespace lirik::web {

namespace {

// Each voice's mixer lives on the page's one thread.
const mixer::Unguarded k_one_thread;

}  // namespace

FedVoices::FedVoices(mixer::TrackBank& bank, mixer::OutputFormat format, VoiceSink& sink,
                     double lead_seconds)
    : m_bank(bank),
      m_format(format),
      m_sink(sink),
      m_lead_frames(std::llround(lead_seconds * format.rate)) {}

FedVoices::~FedVoices() {
    stop_all();
    send_stops();
}

void FedVoices::play(std::string_view track) {
    start(track, nullptr);
}

void FedVoices::play_on(std::string_view track, double seconds) {
    const Voice* newest = nullptr;
    for (const Voice& v : m_voices)
        if (v.track == track) newest = &v;
    std::optional<Anchor> from;
    if (newest && newest->due >= 0) from = Anchor{newest->start, newest->step, newest->due};
    stop(track);
    set_start_position(track, seconds);
    start(track, from ? &*from : nullptr);
}

void FedVoices::start(std::string_view track, const Anchor* from) {
    // From the moment its start is taken: opening, seeking and decoding its first run, on a slow
    // phone, take as long as a few frames.
    const int id = m_next_id++;
    const std::int64_t due = m_sink.begin(id);
    auto drop = [&] {
        m_stopped.push_back(id);
        send_stops();
    };
    std::string error;
    auto decoder = mixer::Decoder::open(m_bank.open(track), 0, error, m_bank.extent());
    if (!decoder) return drop();
    const mixer::TrackFormat tf = decoder->format();
    // A voice starts as far into its track as the output holds: it is heard at the place it
    // was started from at the moment it is heard, as the desktop's voices are.
    const double held =
        static_cast<double>(std::max<std::int64_t>(0, m_sink.held())) / m_format.rate;
    const auto start = std::max<std::int64_t>(
        0, std::llround(from && due >= 0
                            ? from->start + static_cast<double>(due - from->due) * from->step
                            : (start_position(track) + held) * tf.rate));
    if (start >= tf.frames) return drop();
    if (start > 0 && !decoder->seek(start)) return drop();
    Voice v;
    v.id = id;
    v.track = std::string(track);
    v.start = static_cast<double>(start);
    v.step = static_cast<double>(tf.rate) / m_format.rate;
    v.due = due;
    v.length =
        static_cast<std::int64_t>(std::ceil(static_cast<double>(tf.frames - start) / v.step));
    v.mixer = std::make_unique<mixer::Mixer>(m_format);
    v.mixer->add(v.track, std::move(decoder), start);
    m_voices.push_back(std::move(v));
    feed(m_voices.back());
    send_stops();
}

void FedVoices::stop(std::string_view track) {
    std::erase_if(m_voices, [&](const Voice& v) {
        if (v.track != track) return false;
        m_stopped.push_back(v.id);
        return true;
    });
}

void FedVoices::stop_all() {
    for (const Voice& v : m_voices)
        m_stopped.push_back(v.id);
    m_voices.clear();
}

void FedVoices::send_stops() {
    for (const int id : m_stopped)
        m_sink.stop(id);
    m_stopped.clear();
}

void FedVoices::pause_all() {
    m_paused = true;
    tell_quiet();
}

void FedVoices::resume_all() {
    m_paused = false;
    tell_quiet();
}

void FedVoices::hold(bool on) {
    m_held = on;
    tell_quiet();
}

void FedVoices::tell_quiet() {
    const bool quiet = m_paused || m_held;
    if (quiet == m_quiet) return;
    m_quiet = quiet;
    // The output moves a quiet voice's time on by the quiet's length, which only it knows.
    if (quiet)
        for (Voice& v : m_voices)
            v.due = -1;
    m_sink.set_quiet(quiet);
}

std::int64_t FedVoices::heard(const Voice& v) const {
    return std::clamp<std::int64_t>(m_sink.heard(v.id), 0, v.fed);
}

bool FedVoices::ended(const Voice& v) const {
    return v.fed >= v.length && heard(v) >= v.fed;
}

bool FedVoices::is_playing(std::string_view track) const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [&](const Voice& v) { return v.track == track && !ended(v); });
}

std::vector<double> FedVoices::positions(std::string_view track) const {
    std::vector<double> out;
    for (const Voice& v : m_voices)
        if (v.track == track && !ended(v))
            out.push_back(v.start + static_cast<double>(heard(v)) * v.step);
    return out;
}

double FedVoices::read_ahead_seconds() const {
    return static_cast<double>(m_lead_frames + k_block_frames) / m_format.rate;
}

void FedVoices::set_start_position(std::string_view track, double seconds) {
    auto it = m_start.find(track);
    if (it == m_start.end())
        m_start.emplace(std::string(track), seconds);
    else
        it->second = seconds;
}

double FedVoices::start_position(std::string_view track) const {
    auto it = m_start.find(track);
    return it == m_start.end() ? 0.0 : it->second;
}

void FedVoices::end_frame() {
    std::erase_if(m_voices, [&](const Voice& v) {
        if (!ended(v)) return false;
        m_stopped.push_back(v.id);
        return true;
    });
    feed();
    send_stops();
}

void FedVoices::feed() {
    for (Voice& v : m_voices)
        feed(v);
}

void FedVoices::feed(Voice& v) {
    const std::int64_t want = heard(v) + m_lead_frames;
    if (v.fed >= v.length || v.fed >= want) return;
    // The track decodes in long runs, as on the desktop, rather than a feed's worth at every
    // animation frame; the mix then only adds decoded frames.
    v.mixer->decode_ahead(k_one_thread);
    while (v.fed < v.length && v.fed < want) {
        const auto n = static_cast<int>(
            std::min<std::int64_t>({k_block_frames, v.length - v.fed, want - v.fed}));
        m_block.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(m_format.channels));
        v.mixer->mix(m_block.data(), n);
        v.fed += n;
        m_sink.feed(v.id, m_block.data(), n, v.fed >= v.length);
    }
}

}  // namespace lirik::web
