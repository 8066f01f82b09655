/*
 * Keeps a list of voices, each a track with a position and a length, in place of real sound. play
 * adds a voice at the track's start position, end_frame moves the voices on and drops finished
 * ones, and the queries read the same list. Calls that change playback go to the log; setting a
 * start position does not.
 */
#include "platform/headless/audio.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "runtime/layout.h"

namespace lirik::headless {

HeadlessAudio::HeadlessAudio(CallLog& log, LengthOf length_of)
    : m_log(log), m_length_of(std::move(length_of)) {}

void HeadlessAudio::play(std::string_view track) {
    // The start position is read only here, so changing it later does not move voices already
    // playing.
    const double start = start_position(track);
    char call[160];
    // snprintf cuts the logged line to fit the buffer; the voice below keeps the full track name.
    std::snprintf(call, sizeof call, "play %.*s %.4f", static_cast<int>(track.size()), track.data(),
                  start);
    m_log.add(call);
    // A track already playing gets a second voice beside the first; stop removes them all.
    m_voices.push_back(Voice{std::string(track), start, m_length_of(track)});
}

void HeadlessAudio::stop(std::string_view track) {
    m_log.add("stop " + std::string(track));
    std::erase_if(m_voices, [&](const Voice& v) { return v.track == track; });
}

void HeadlessAudio::stop_all() {
    m_log.add("stop_all");
    m_voices.clear();
}

void HeadlessAudio::pause_all() {
    m_log.add("pause_all");
    // Pausing is one flag for all audio: voices stay in the list and still count as playing, and
    // one started meanwhile stands still until resume_all.
    m_paused = true;
}

void HeadlessAudio::resume_all() {
    m_log.add("resume_all");
    m_paused = false;
}

bool HeadlessAudio::is_playing(std::string_view track) const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [&](const Voice& v) { return v.track == track; });
}

void HeadlessAudio::set_start_position(std::string_view track, double seconds) {
    auto it = m_start.find(track);
    if (it == m_start.end())
        m_start.emplace(std::string(track), seconds);
    else
        it->second = seconds;
}

double HeadlessAudio::start_position(std::string_view track) const {
    auto it = m_start.find(track);
    return it == m_start.end() ? 0.0 : it->second;
}

void HeadlessAudio::end_frame() {
    if (m_paused) return;
    for (Voice& v : m_voices)
        v.position += 1.0 / k_frames_per_second;
    // A hair of slack so that a length of whole frames ends on its last frame exactly.
    std::erase_if(m_voices, [](const Voice& v) { return v.position >= v.length - 1e-9; });
}

std::vector<std::string> HeadlessAudio::playing() const {
    // The set drops repeated voices of a track and puts the names in order.
    std::set<std::string> names;
    for (const Voice& v : m_voices)
        names.insert(v.track);
    return {names.begin(), names.end()};
}

std::vector<double> HeadlessAudio::positions(std::string_view track) const {
    std::vector<double> out;
    for (const Voice& v : m_voices)
        if (v.track == track) out.push_back(v.position);
    return out;
}

}  // namespace lirik::headless
