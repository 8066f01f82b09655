#include "platform/mixer/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/mixer/downmix.h"

namespace lirik::mixer {

namespace {

// Long enough to hide the step at a cut, short enough to sound like a cut.
constexpr double k_fade_seconds = 0.004;
// A guard against a runaway caller; the app plays one or two voices at a time.
constexpr std::size_t k_max_voices = 32;
// What the callback decodes by itself when it finds a voice short of decoded frames.
constexpr int k_block_frames = 1024;
// Decoded ahead of the play position, in seconds of the track: a run is decoded when less than
// the low mark is left, up to the high mark. A long run keeps the decoder's tables in the cache
// while it lasts; decoding a device buffer's worth at each callback, after the core has run
// other work, costs several times as much for the same frames.
constexpr double k_ahead_low_seconds = 0.5;
constexpr double k_ahead_high_seconds = 1.0;

}  // namespace

// One playing copy of a track: a decoder, the frames decoded ahead of the read position, and
// the read position in the track's own sample rate.
class Mixer::Voice {
  public:
    enum class State { playing, stopping, done };

    Voice(std::string track, std::unique_ptr<Decoder> decoder, std::int64_t start_frame,
          const OutputFormat& out, int fade_frames)
        : m_track(std::move(track)),
          m_decoder(std::move(decoder)),
          m_total(m_decoder->format().frames),
          m_step(static_cast<double>(m_decoder->format().rate) / out.rate),
          m_pos(static_cast<double>(start_frame)),
          m_ahead_low(static_cast<int>(m_decoder->format().rate * k_ahead_low_seconds)),
          m_ahead_high(static_cast<int>(m_decoder->format().rate * k_ahead_high_seconds)),
          m_capacity(2 * k_block_frames),
          m_block_start(start_frame),
          m_fade(fade_frames),
          m_fade_in_left(start_frame > 0 ? fade_frames : 0) {
        m_block.resize(static_cast<std::size_t>(m_capacity) * 2);
    }

    const std::string& track() const { return m_track; }
    State state() const { return m_state; }
    double position() const { return m_pos; }

    // Where a pause begins: the fade-out plays on past it, and the resume goes back to it.
    void mark() {
        m_mark = m_pos;
        m_marked = true;
    }
    void back_to_mark() {
        if (!m_marked) return;
        m_marked = false;
        m_pos = m_mark;
    }

    // Goes at once, silent; the next reap frees it.
    void end() { m_state = State::done; }

    void stop() {
        if (m_state != State::playing) return;
        m_state = State::stopping;
        m_fade_out_left = m_fade;
    }

    void render(float* out, int frames, int channels, const float* gains) {
        for (int i = 0; i < frames && m_state != State::done; ++i) {
            const auto f = static_cast<std::int64_t>(m_pos);
            float l = 0, r = 0;
            const Frame got = f >= m_total ? Frame::none : frame_at(f, l, r);
            // Not decoded yet: the voice waits where it is for the run being decoded.
            if (got == Frame::later) break;
            if (got == Frame::none) {
                // A pause's fade that runs into the end waits for the resume, which goes back
                // before it: a paused track still plays.
                if (!m_marked) m_state = State::done;
                break;
            }
            // At the track's own rate and outside a fade, every frame is a decoded frame as it
            // stands: the run the block holds is added at once, with the same sums.
            if (m_step == 1.0 && m_fade_in_left == 0 && m_state == State::playing &&
                m_pos == static_cast<double>(f)) {
                const auto run = static_cast<int>(std::min<std::int64_t>(
                    {frames - i, m_block_start + m_block_count - f, m_total - f}));
                const float* src = m_block.data() + static_cast<std::size_t>(f - m_block_start) * 2;
                const float* g = gains + i;
                if (channels == 2) {
                    float* o = out + static_cast<std::ptrdiff_t>(2 * i);
                    for (int k = 0; k < run; ++k) {
                        o[2 * k] += src[2 * k] * g[k];
                        o[2 * k + 1] += src[2 * k + 1] * g[k];
                    }
                } else {
                    for (int k = 0; k < run; ++k)
                        out[i + k] += 0.5F * (src[2 * k] + src[2 * k + 1]) * g[k];
                }
                i += run - 1;
                m_pos += static_cast<double>(run);
                if (m_pos >= static_cast<double>(m_total) && !m_marked) m_state = State::done;
                continue;
            }
            const double frac = m_pos - static_cast<double>(f);
            float l1 = 0, r1 = 0;
            if (frac > 0 && f + 1 < m_total) {
                const Frame next = frame_at(f + 1, l1, r1);
                if (next == Frame::later) break;
                if (next == Frame::ok) {
                    l += static_cast<float>(frac) * (l1 - l);
                    r += static_cast<float>(frac) * (r1 - r);
                }
            }
            float gain = gains[i];
            if (m_fade_in_left > 0) {
                gain *= 1.0F - static_cast<float>(m_fade_in_left) / static_cast<float>(m_fade);
                --m_fade_in_left;
            }
            if (m_state == State::stopping) {
                gain *= static_cast<float>(m_fade_out_left) / static_cast<float>(m_fade);
                if (--m_fade_out_left <= 0) m_state = State::done;
            }
            if (channels == 2) {
                out[2 * i] += l * gain;
                out[2 * i + 1] += r * gain;
            } else {
                out[i] += 0.5F * (l + r) * gain;
            }
            m_pos += m_step;
            // Ends with its last frame, so it stops counting as playing right at its length.
            if (m_pos >= static_cast<double>(m_total) && !m_marked) m_state = State::done;
        }
    }

    void skip(int frames) {
        if (m_state == State::stopping) m_state = State::done;
        if (m_state == State::done) return;
        m_pos += m_step * frames;
        if (m_pos >= static_cast<double>(m_total)) m_state = State::done;
        m_fade_in_left = 0;
    }

    // Under the guard: how many frames to decode ahead now, none when enough are decoded or the
    // voice plays no further. Makes room for them after the decoded frames; until commit() the
    // decoder is the caller's, and the callback only mixes what is decoded already.
    int claim() {
        if (m_state == State::done) return 0;
        const auto f = static_cast<std::int64_t>(m_pos);
        if (f >= m_total) return 0;
        if (!reaches(f)) {
            m_seek_to = f;
            m_block_start = f;
            m_block_count = 0;
            m_at_end = false;
        }
        if (m_at_end) return 0;
        const std::int64_t ahead = m_block_start + m_block_count - f;
        if (ahead >= m_ahead_low) return 0;
        // The room for runs is made here, off the callback, which may have added the voice: it
        // starts with room for the blocks the callback decodes itself.
        const int full = m_ahead_high + k_block_frames;
        if (m_capacity < full) {
            m_capacity = full;
            m_block.resize(static_cast<std::size_t>(m_capacity) * 2);
        }
        drop_behind();
        m_claimed = static_cast<int>(
            std::min<std::int64_t>(m_capacity - m_block_count, m_ahead_high - ahead));
        m_fill_at = m_block_count;
        m_filled = 0;
        return m_claimed;
    }

    // Without the guard: decodes the frames claimed, after those the callback mixes.
    void fill() {
        if (m_seek_to >= 0) {
            const bool sought = m_decoder->seek(m_seek_to);
            m_seek_to = -1;
            if (!sought) return;
        }
        m_filled = decode(m_fill_at, m_claimed);
    }

    // Under the guard: the frames decoded are the callback's to mix.
    void commit() {
        m_block_count += m_filled;
        if (m_filled < m_claimed) m_at_end = true;
        m_claimed = 0;
        m_filled = 0;
    }

  private:
    enum class Frame { ok, later, none };

    bool reaches(std::int64_t f) const {
        return f >= m_block_start && f <= m_block_start + m_block_count;
    }

    // The frame `f` of the track. The callback decodes further itself when the frames decoded
    // ahead do not reach it, unless a run is being decoded for it right now.
    Frame frame_at(std::int64_t f, float& l, float& r) {
        while (f >= m_block_start + m_block_count || f < m_block_start) {
            if (m_claimed > 0) return Frame::later;
            if (!refill(f)) return Frame::none;
        }
        const auto at = static_cast<std::size_t>(f - m_block_start) * 2;
        l = m_block[at];
        r = m_block[at + 1];
        return Frame::ok;
    }

    bool refill(std::int64_t wanted) {
        if (!reaches(wanted)) {
            if (!m_decoder->seek(wanted)) return false;
            m_block_start = wanted;
            m_block_count = 0;
            m_at_end = false;
        }
        if (m_at_end) return false;
        drop_behind();
        const int room = std::min(k_block_frames, m_capacity - m_block_count);
        if (room <= 0) return false;
        const int n = decode(m_block_count, room);
        if (n < room) m_at_end = true;
        m_block_count += n;
        return n > 0;
    }

    // Lets the frames behind the read position go, but the frame under it: interpolation may
    // still need it. During a pause's fade, keeps from where the pause began, which the resume
    // goes back to.
    void drop_behind() {
        const double keep = m_marked ? std::min(m_pos, m_mark) : m_pos;
        const std::int64_t keep_from = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(keep), m_block_start, m_block_start + m_block_count);
        const auto drop = static_cast<int>(keep_from - m_block_start);
        if (drop <= 0) return;
        m_block_count -= drop;
        std::memmove(m_block.data(), m_block.data() + static_cast<std::size_t>(drop) * 2,
                     static_cast<std::size_t>(m_block_count) * 2 * sizeof(float));
        m_block_start = keep_from;
    }

    // Decodes up to `frames` frames into the block from its frame `at` on, left and right
    // interleaved; fewer only at the end of the track.
    int decode(int at, int frames) {
        int got = 0;
        while (got < frames) {
            float** planes = nullptr;
            int channels = 0;
            const int n = m_decoder->read(planes, channels, frames - got);
            if (n <= 0) break;
            // Each link of a chained track has channels of its own: a mono link after a stereo
            // one has no second plane, and a link of more than two places its sides elsewhere.
            downmix_to_stereo(planes, channels, n,
                              m_block.data() + static_cast<std::size_t>(at + got) * 2);
            got += n;
        }
        return got;
    }

    std::string m_track;
    std::unique_ptr<Decoder> m_decoder;
    std::int64_t m_total;
    double m_step;
    double m_pos;
    int m_ahead_low;
    int m_ahead_high;
    int m_capacity;              // frames the block holds at most
    std::vector<float> m_block;  // decoded frames, left and right interleaved
    std::int64_t m_block_start;
    int m_block_count = 0;
    bool m_at_end = false;  // the decoder has given every frame up to the block's end
    // A run being decoded ahead: the frames claimed, where in the block they go, how many the
    // decoder gave, and where it seeks first (-1: it reads on).
    int m_claimed = 0;
    int m_fill_at = 0;
    int m_filled = 0;
    std::int64_t m_seek_to = -1;
    int m_fade;
    int m_fade_in_left;
    int m_fade_out_left = 0;
    State m_state = State::playing;
    double m_mark = 0;
    bool m_marked = false;
};

Mixer::Mixer(OutputFormat format)
    : m_format(format),
      m_fade_frames(std::max(1, static_cast<int>(std::lround(format.rate * k_fade_seconds)))),
      m_level(m_fade_frames) {}

Mixer::~Mixer() = default;

void Mixer::add(std::string track, std::unique_ptr<Decoder> decoder, std::int64_t start_frame) {
    if (!decoder) return;
    // The oldest voice ends rather than goes: decode_ahead() may be decoding for it, and the
    // callback, which may be the one adding, frees no decoder.
    const auto live = std::count_if(m_voices.begin(), m_voices.end(),
                                    [](const auto& v) { return v->state() != Voice::State::done; });
    if (static_cast<std::size_t>(live) >= k_max_voices) {
        for (auto& v : m_voices) {
            if (v->state() == Voice::State::done) continue;
            v->end();
            break;
        }
    }
    m_voices.push_back(std::make_unique<Voice>(std::move(track), std::move(decoder), start_frame,
                                               m_format, m_fade_frames));
}

void Mixer::stop(std::string_view track) {
    for (auto& v : m_voices)
        if (v->track() == track) v->stop();
}

void Mixer::stop_all() {
    for (auto& v : m_voices)
        v->stop();
}

void Mixer::pause_all() {
    m_paused = true;
}

void Mixer::resume_all() {
    m_paused = false;
}

void Mixer::hold(bool on) {
    m_held = on;
}

bool Mixer::is_playing(std::string_view track) const {
    return std::any_of(m_voices.begin(), m_voices.end(), [&](const auto& v) {
        return v->track() == track && v->state() == Voice::State::playing;
    });
}

bool Mixer::has_voice(std::string_view track) const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [&](const auto& v) { return v->track() == track; });
}

void Mixer::follow_pause() {
    if (silent() == m_pause_marked) return;
    m_pause_marked = silent();
    for (auto& v : m_voices) {
        if (m_pause_marked)
            v->mark();
        else
            v->back_to_mark();
    }
}

std::vector<double> Mixer::positions(std::string_view track) const {
    std::vector<double> out;
    for (const auto& v : m_voices)
        if (v->track() == track && v->state() != Voice::State::done) out.push_back(v->position());
    return out;
}

void Mixer::mix(float* out, int frames) {
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * m_format.channels, 0.0F);
    if (frames <= 0) return;
    follow_pause();
    if (m_scratch.size() < static_cast<std::size_t>(frames))
        m_scratch.resize(static_cast<std::size_t>(frames));
    // The master level ramps towards its target a step a frame; once paused and silent, voices
    // stand still.
    const auto gain = [&] {
        return static_cast<float>(m_level) / static_cast<float>(m_fade_frames);
    };
    int active = 0;
    if (!silent()) {
        for (; active < frames; ++active) {
            m_level = std::min(m_fade_frames, m_level + 1);
            m_scratch[static_cast<std::size_t>(active)] = gain();
        }
    } else {
        for (; active < frames && m_level > 0; ++active) {
            --m_level;
            m_scratch[static_cast<std::size_t>(active)] = gain();
        }
    }
    for (auto& v : m_voices)
        v->render(out, active, m_format.channels, m_scratch.data());
    for (int i = 0; i < frames * m_format.channels; ++i)
        out[i] = std::clamp(out[i], -1.0F, 1.0F);
}

void Mixer::skip(int frames) {
    follow_pause();
    if (silent()) {
        m_level = 0;
        return;
    }
    m_level = m_fade_frames;
    for (auto& v : m_voices)
        v->skip(frames);
}

void Mixer::reap() {
    std::erase_if(m_voices, [](const auto& v) { return v->state() == Voice::State::done; });
}

void Mixer::decode_ahead(const Guard& guard) {
    guard.lock();
    for (auto& v : m_voices)
        if (v->claim() > 0) m_filling.push_back(v.get());
    guard.unlock();
    if (m_filling.empty()) return;
    for (Voice* v : m_filling)
        v->fill();
    guard.lock();
    for (Voice* v : m_filling)
        v->commit();
    guard.unlock();
    m_filling.clear();
}

}  // namespace lirik::mixer
