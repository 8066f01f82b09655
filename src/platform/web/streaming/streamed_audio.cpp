#include "platform/web/streaming/streamed_audio.h"

#include <algorithm>

namespace lirik::web {

StreamedAudio::StreamedAudio(TrackArrivals& arrivals) : m_arrivals(arrivals) {}

void StreamedAudio::attach(mixer::Voices& voices) {
    m_voices = &voices;
    if (m_paused) voices.pause_all();
}

bool StreamedAudio::playable(const TrackArrival& a, double seconds) const {
    if (a.state == TrackArrival::State::whole) return true;
    return a.state == TrackArrival::State::coming &&
           a.reach_seconds >= seconds + read_ahead() + k_lead_seconds;
}

bool StreamedAudio::start_at(const std::string& track, double seconds, const TrackArrival& a) {
    if (!m_voices) return false;
    // Every play opens the track's file anew, so a voice started now reads all that has come.
    m_voices->set_start_position(track, seconds);
    m_voices->play(track);
    return sounds(track, a);
}

bool StreamedAudio::sounds(const std::string& track, const TrackArrival& a) {
    if (!m_voices->is_playing(track)) return false;
    if (a.state == TrackArrival::State::whole)
        m_sounding.erase(track);
    else
        m_sounding[track] = Sounding{a.reach_seconds, a.generation};
    return true;
}

void StreamedAudio::play(std::string_view track) {
    if (m_asked.emplace(track).second) m_arrivals.want(track);
    const TrackArrival a = m_arrivals.arrival(track);
    const double start = start_position(track);
    const std::string name(track);
    if (playable(a, start) && start_at(name, start + m_lateness, a)) return;
    m_silent.push_back(Silent{name, start, playable(a, start) && m_voices ? a.generation : -1});
}

void StreamedAudio::stop(std::string_view track) {
    if (m_voices) m_voices->stop(track);
    std::erase_if(m_silent, [&](const Silent& s) { return s.track == track; });
    if (auto it = m_sounding.find(track); it != m_sounding.end()) m_sounding.erase(it);
}

void StreamedAudio::stop_all() {
    if (m_voices) m_voices->stop_all();
    m_silent.clear();
    m_sounding.clear();
    m_asked.clear();
}

void StreamedAudio::pause_all() {
    if (m_voices) m_voices->pause_all();
    m_paused = true;
}

void StreamedAudio::resume_all() {
    if (m_voices) m_voices->resume_all();
    m_paused = false;
}

bool StreamedAudio::is_playing(std::string_view track) const {
    if (m_voices && m_voices->is_playing(track)) return true;
    return std::any_of(m_silent.begin(), m_silent.end(),
                       [&](const Silent& s) { return s.track == track; });
}

void StreamedAudio::set_start_position(std::string_view track, double seconds) {
    auto it = m_start.find(track);
    if (it == m_start.end())
        m_start.emplace(std::string(track), seconds);
    else
        it->second = seconds;
}

double StreamedAudio::start_position(std::string_view track) const {
    auto it = m_start.find(track);
    return it == m_start.end() ? 0.0 : it->second;
}

void StreamedAudio::end_frame() {
    if (m_voices) m_voices->end_frame();
}

void StreamedAudio::advance(double seconds) {
    // Nothing moves while paused: a voice started now would not hold its place.
    if (m_paused) return;
    for (Silent& s : m_silent)
        s.seconds += seconds;
    // A silent voice that reaches the end of its track ends, as a sounding one would.
    std::erase_if(m_silent, [&](const Silent& s) {
        const double length = m_arrivals.arrival(s.track).length_seconds;
        return length > 0 && s.seconds >= length;
    });
    for (auto it = m_silent.begin(); m_voices && it != m_silent.end();) {
        const TrackArrival a = m_arrivals.arrival(it->track);
        if (a.generation != it->tried && playable(a, it->seconds)) {
            const Silent s = *it;
            it = m_silent.erase(it);
            if (!start_at(s.track, s.seconds + m_lateness, a)) {
                // Bytes that open no voice wait for more of them.
                it = m_silent.insert(it, Silent{s.track, s.seconds, a.generation}) + 1;
            }
            continue;
        }
        ++it;
    }
    follow_sounding();
}

void StreamedAudio::follow_sounding() {
    if (!m_voices) return;
    for (auto it = m_sounding.begin(); it != m_sounding.end();) {
        const std::string track = it->first;
        const Sounding sounding = it->second;
        const std::vector<double> frames = m_voices->positions(track);
        const TrackArrival a = m_arrivals.arrival(track);
        if (frames.empty() || a.rate <= 0) {
            it = m_sounding.erase(it);
            continue;
        }
        ++it;
        // The newest voice: an older one is fading out after a stop.
        const double at = frames.back() / a.rate;
        // A track whose fetch failed leaves its song silent, and the page says so.
        const bool failed = a.state == TrackArrival::State::failed;
        if (!failed && at + read_ahead() + k_margin_seconds < sounding.reach) continue;
        // The same place over the longer file: the stopping voice fades out as the new one fades
        // in, over the same samples.
        if (!failed && a.generation != sounding.generation && playable(a, at)) {
            m_voices->play_on(track, at);
            if (sounds(track, a)) continue;
        }
        m_voices->stop(track);
        m_sounding.erase(track);
        m_silent.push_back(Silent{track, at, -1});
    }
}

std::vector<std::string> StreamedAudio::silent_tracks() const {
    std::vector<std::string> out;
    for (const Silent& s : m_silent)
        out.push_back(s.track);
    return out;
}

bool StreamedAudio::any_failed() const {
    return std::any_of(m_silent.begin(), m_silent.end(), [&](const Silent& s) {
        return m_arrivals.arrival(s.track).state == TrackArrival::State::failed;
    });
}

}  // namespace lirik::web
