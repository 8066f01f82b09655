/*
 * Turns track names into decoders and plays them as voices of one mixer. TrackBank finds a name's
 * file and opens it afresh at each request; MixerAudio seeks the decoder to the track's stored
 * start position and adds it under lock(), which a subclass overrides when a callback shares the
 * mixer. A start position set later does not move voices already playing. VirtualMixerAudio needs
 * no device, as its end_frame mixes the output itself.
 */
#include "platform/mixer/mixer_audio.h"

#include <algorithm>
#include <cmath>

#include "runtime/layout.h"

namespace lirik::mixer {

TrackBank::TrackBank(const std::vector<content::TrackDef>& tracks, Extent extent)
    : m_extent(extent) {
    // When two tracks share a name, emplace keeps the first.
    for (const content::TrackDef& t : tracks)
        m_tracks.emplace(t.name, t);
}

content::PackFile TrackBank::open(std::string_view track) const {
    const auto it = m_tracks.find(track);
    if (it == m_tracks.end()) return {};
    return content::PackFile::open(it->second.file, it->second.folder);
}

std::optional<TrackFormat> TrackBank::first_format() const {
    // The map is sorted, so the first track is the first by name, not by place in the pack.
    for (const auto& [name, track] : m_tracks) {
        std::string error;
        if (auto f = probe(open(name), error)) return f;
    }
    return std::nullopt;
}

MixerAudio::MixerAudio(TrackBank& bank, OutputFormat format) : m_bank(bank), m_mixer(format) {}

MixerAudio::~MixerAudio() = default;

std::unique_ptr<Decoder> MixerAudio::open_track(std::string_view track) {
    std::string error;
    return Decoder::open(m_bank.open(track), 0, error, m_bank.extent());
}

void MixerAudio::play(std::string_view track) {
    // Open and seek outside the lock: the callback never waits for a seek.
    auto probe_decoder = open_track(track);
    if (!probe_decoder) return;
    const auto rate = probe_decoder->format().rate;
    const auto start = static_cast<std::int64_t>(std::llround(start_position(track) * rate));
    // A failed seek returns before the mixer is touched, so voices already playing go on.
    if (start > 0 && !probe_decoder->seek(start)) return;
    lock();
    m_mixer.reap();
    m_mixer.add(std::string(track), std::move(probe_decoder), start);
    unlock();
    // The mixer is handed this object as its Guard, so the lock is released first.
    decode_ahead();
}

void MixerAudio::stop(std::string_view track) {
    lock();
    m_mixer.stop(track);
    unlock();
}

void MixerAudio::stop_all() {
    lock();
    m_mixer.stop_all();
    unlock();
}

void MixerAudio::pause_all() {
    lock();
    m_mixer.pause_all();
    unlock();
}

void MixerAudio::resume_all() {
    lock();
    m_mixer.resume_all();
    unlock();
}

bool MixerAudio::is_playing(std::string_view track) const {
    // The end watcher asks for every track each frame; a track with no voice needs no lock, as
    // here the voices are added and reaped on this thread.
    if (!m_mixer.has_voice(track)) return false;
    lock();
    const bool playing = m_mixer.is_playing(track);
    unlock();
    return playing;
}

std::vector<double> MixerAudio::positions(std::string_view track) const {
    lock();
    auto out = m_mixer.positions(track);
    unlock();
    return out;
}

void MixerAudio::set_start_position(std::string_view track, double seconds) {
    // Tries the expected entry before searching. With a, b and c set in turn each frame, setting b
    // leaves m_start_next at 2, and setting c wraps it to 0.
    std::size_t at = m_start_next < m_start.size() && m_start[m_start_next].first == track
                         ? m_start_next
                         : find_start(track);
    // A new entry lands at the old size, which is what `at` already holds.
    if (at == m_start.size()) m_start.emplace_back(std::string(track), seconds);
    m_start[at].second = seconds;
    m_start_next = at + 1 < m_start.size() ? at + 1 : 0;
}

std::size_t MixerAudio::find_start(std::string_view track) const {
    const auto it = std::find_if(m_start.begin(), m_start.end(),
                                 [&](const auto& s) { return s.first == track; });
    return static_cast<std::size_t>(it - m_start.begin());
}

double MixerAudio::start_position(std::string_view track) const {
    const std::size_t at = find_start(track);
    return at == m_start.size() ? 0.0 : m_start[at].second;
}

void MixerAudio::end_frame() {
    lock();
    m_mixer.reap();
    unlock();
    decode_ahead();
}

void MixerAudio::decode_ahead() {
    if (heard()) m_mixer.decode_ahead(*this);
}

VirtualMixerAudio::VirtualMixerAudio(TrackBank& bank, OutputFormat format, bool keep_output)
    : MixerAudio(bank, format), m_keep(keep_output) {}

void VirtualMixerAudio::end_frame() {
    ++m_frame;
    // Working from the running total keeps rounding from adding up: at a rate of 11025, frame 1 is
    // due 367 and frame 2 is due 735, so they mix 367 and 368.
    const std::int64_t due = m_frame * format().rate / k_frames_per_second;
    const auto frames = static_cast<int>(due - m_frames_mixed);
    m_block.resize(static_cast<std::size_t>(frames * format().channels));
    mixer().mix(m_block.data(), frames);
    m_frames_mixed = due;
    if (m_keep) m_output.insert(m_output.end(), m_block.begin(), m_block.end());
    // Comes after the mix, so voices that ended in this frame are reaped now.
    MixerAudio::end_frame();
}

}  // namespace lirik::mixer
