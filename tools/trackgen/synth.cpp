#include "trackgen/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>

namespace lirik::trackgen {

namespace {

constexpr double k_two_pi = 2.0 * std::numbers::pi;

// splitmix64: small, fast and the same on every platform.
class Rng final {
  public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  private:
    std::uint64_t m_state;
};

// One period of a waveform, read with a 32-bit phase accumulator and linear interpolation.
class Wavetable final {
  public:
    static constexpr int k_bits = 12;
    static constexpr int k_size = 1 << k_bits;

    // harmonics[h] is the amplitude of harmonic h + 1.
    explicit Wavetable(std::span<const double> harmonics) {
        double peak = 0.0;
        for (int i = 0; i <= k_size; ++i) {
            double v = 0.0;
            for (std::size_t h = 0; h < harmonics.size(); ++h) {
                v += harmonics[h] * std::sin(k_two_pi * static_cast<double>(h + 1) * i / k_size);
            }
            m_table[static_cast<std::size_t>(i)] = static_cast<float>(v);
            peak = std::max(peak, std::abs(v));
        }
        for (float& v : m_table)
            v = static_cast<float>(v / peak);
    }

    float at(std::uint32_t phase) const {
        const std::uint32_t index = phase >> (32 - k_bits);
        const float frac = static_cast<float>(phase & ((1U << (32 - k_bits)) - 1U)) *
                           (1.0F / static_cast<float>(1U << (32 - k_bits)));
        const float a = m_table[index];
        return a + (m_table[index + 1] - a) * frac;
    }

  private:
    std::array<float, k_size + 1> m_table{};
};

std::uint32_t phase_step(double hz) {
    return static_cast<std::uint32_t>(hz / k_sample_rate * 4294967296.0);
}

double midi_hz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Raised-cosine ramp from 0 at `from` to 1 at `to`.
double ramp(double t, double from, double to) {
    if (t <= from) return 0.0;
    if (t >= to) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (t - from) / (to - from));
}

constexpr std::array<int, 7> k_major{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> k_minor{0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 5> k_major_penta{0, 2, 4, 7, 9};
constexpr std::array<int, 5> k_minor_penta{0, 3, 5, 7, 10};

// Chord roots as scale degrees; slow four-chord loops that sit well under a voice.
constexpr std::array<std::array<int, 4>, 6> k_progressions{{
    {0, 5, 3, 4},
    {0, 3, 5, 4},
    {5, 3, 0, 4},
    {0, 4, 5, 3},
    {3, 4, 2, 5},
    {0, 2, 3, 4},
}};

// Everything about a song's sound that its seed decides.
struct Style {
    int key = 0;  // pitch class of the tonic
    bool minor = false;
    double beat = 0.8;        // seconds
    int beats_per_chord = 8;  // two bars of four
    std::array<int, 4> progression{};
    std::vector<double> pad_harmonics;
    double detune_cents = 5.0;
    double pad_gain = 0.02;
    double bass_gain = 0.07;
    double mark_gain = 0.3;
    double bell_octave = 0.0;  // 0 or 12: some songs ring higher
};

Style style_for(std::uint64_t seed) {
    Rng rng(seed);
    Style s;
    s.key = rng.below(12);
    s.minor = rng.below(2) == 1;
    s.beat = 60.0 / rng.uniform(62.0, 86.0);
    s.progression = k_progressions[static_cast<std::size_t>(rng.below(6))];
    const double rolloff = rng.uniform(0.25, 0.55);
    const double even = rng.uniform(0.3, 1.0);
    double a = 1.0;
    for (int h = 1; h <= 6; ++h) {
        s.pad_harmonics.push_back(h % 2 == 0 ? a * even : a);
        a *= rolloff;
    }
    s.detune_cents = rng.uniform(3.0, 8.0);
    s.bell_octave = rng.below(3) == 0 ? 12.0 : 0.0;
    return s;
}

std::span<const int> scale_of(const Style& s) {
    return s.minor ? k_minor : k_major;
}

// Pitch classes of the seventh chord on scale degree `degree`.
std::array<int, 4> chord_tones(const Style& s, int degree) {
    const auto scale = scale_of(s);
    std::array<int, 4> tones{};
    for (int i = 0; i < 4; ++i) {
        const int d = degree + 2 * i;
        tones[static_cast<std::size_t>(i)] =
            (s.key + scale[static_cast<std::size_t>(d % 7)] + 12 * (d / 7)) % 12;
    }
    return tones;
}

// The lowest note of pitch class `pc` at or above `floor`.
int place(int pc, int floor) {
    int note = floor + ((pc - floor) % 12 + 12) % 12;
    return note;
}

class Renderer final {
  public:
    Renderer(const TrackPlan& plan, const Style& style)
        : m_plan(plan),
          m_style(style),
          m_pad(style.pad_harmonics),
          m_bass(std::array{1.0, 0.3, 0.08}),
          m_sine(std::array{1.0}),
          m_out(static_cast<std::size_t>(std::ceil(plan.seconds * k_sample_rate)), 0.0F) {}

    std::vector<float> run() {
        render_pad();
        render_pulse();
        render_marks();
        finish();
        return std::move(m_out);
    }

  private:
    double chord_seconds() const { return m_style.beat * m_style.beats_per_chord; }

    int degree_at(double t) const {
        const auto index = static_cast<std::size_t>(std::max(0.0, t) / chord_seconds());
        return m_style.progression[index % m_style.progression.size()];
    }

    std::size_t sample_at(double t) const {
        return static_cast<std::size_t>(std::max(0.0, std::round(t * k_sample_rate)));
    }

    // Sustained chord voices, crossfading from one chord to the next.
    void render_pad() {
        const double length = chord_seconds();
        const double fade = std::min(1.6, length * 0.3);
        Rng rng(m_plan.seed ^ 0x5041445FULL);
        const auto chords = static_cast<int>(std::ceil(m_plan.seconds / length));
        for (int c = 0; c < chords; ++c) {
            const double t0 = c * length;
            const double t1 = t0 + length;
            const auto tones = chord_tones(m_style, degree_at(t0));
            struct Voice {
                std::uint32_t phase, step;
                float gain;
            };
            std::vector<Voice> voices;
            for (const int pc : tones) {
                const double note = place(pc, 52);
                for (const double sign : {-1.0, 1.0}) {
                    const double hz = midi_hz(note + sign * m_style.detune_cents / 100.0);
                    voices.push_back({static_cast<std::uint32_t>(rng.next()), phase_step(hz),
                                      static_cast<float>(rng.uniform(0.7, 1.0))});
                }
            }
            const std::size_t begin = sample_at(t0 - fade / 2);
            const std::size_t end = std::min(m_out.size(), sample_at(t1 + fade / 2));
            for (std::size_t n = begin; n < end; ++n) {
                const double t = static_cast<double>(n) / k_sample_rate;
                const double env = (c == 0 ? 1.0 : ramp(t, t0 - fade / 2, t0 + fade / 2)) *
                                   (1.0 - ramp(t, t1 - fade / 2, t1 + fade / 2));
                float sum = 0.0F;
                for (auto& v : voices) {
                    sum += v.gain * m_pad.at(v.phase);
                    v.phase += v.step;
                }
                m_out[n] += static_cast<float>(env * m_style.pad_gain) * sum;
            }
        }
    }

    // A soft bass note on beats one and three: a heartbeat, rounded so it never sounds like a mark.
    void render_pulse() {
        const double every = 2.0 * m_style.beat;
        for (double t = 0.0; t < m_plan.seconds; t += every) {
            const int note = place(chord_tones(m_style, degree_at(t))[0], 36);
            add_tone(m_bass, midi_hz(note), t, 0.04, 0.45, 1.4, m_style.bass_gain);
        }
    }

    // One decaying partial: linear attack, exponential decay, cut at `length` seconds.
    void add_tone(const Wavetable& table, double hz, double start, double attack, double decay,
                  double length, double gain) {
        if (hz >= k_sample_rate / 2.0) return;
        const std::size_t begin = sample_at(start);
        const std::size_t end = std::min(m_out.size(), sample_at(start + length));
        const std::uint32_t step = phase_step(hz);
        const auto attack_samples = std::max(1.0, attack * k_sample_rate);
        const double fall = std::exp(-1.0 / (decay * k_sample_rate));
        const double tail = 0.03 * k_sample_rate;  // short fade so the cut is silent
        std::uint32_t phase = 0;
        double level = gain;
        for (std::size_t n = begin; n < end; ++n) {
            const auto i = static_cast<double>(n - begin);
            const double rise = std::min(1.0, i / attack_samples);
            const double cut = std::min(1.0, static_cast<double>(end - n) / tail);
            m_out[n] += static_cast<float>(level * rise * cut) * table.at(phase);
            phase += step;
            level *= fall;
        }
    }

    // Bell: slightly inharmonic partials, the upper ones dying first, and a brief bright
    // strike so that a bell struck while the last still rings is heard as a new one.
    // `ring` cuts it short where the next mark comes.
    void add_bell(double t, double note, double ring) {
        constexpr std::array<std::array<double, 3>, 7> partials{{
            {1.0, 1.0, 1.1},
            {2.0, 0.45, 0.7},
            {2.76, 0.3, 0.45},
            {4.07, 0.15, 0.25},
            {5.43, 0.08, 0.15},
            {3.9, 0.3, 0.03},
            {6.1, 0.18, 0.02},
        }};
        const double hz = midi_hz(note);
        for (const auto& [ratio, amp, decay] : partials) {
            add_tone(m_sine, hz * ratio, t, 0.004, decay, std::min(2.2, ring),
                     m_style.mark_gain * amp * 0.6);
        }
    }

    // Pluck: a bright harmonic attack that fades within a quarter second.
    void add_pluck(double t, double note, double ring) {
        const double hz = midi_hz(note);
        for (int h = 1; h <= 5; ++h) {
            const double amp = 1.0 / std::pow(h, 1.3);
            const double decay = 0.16 / std::pow(h, 0.7);
            add_tone(m_sine, hz * h, t, 0.002, decay, std::min(0.6, ring),
                     m_style.mark_gain * amp * 0.55);
        }
    }

    // Chime: two bells a fifth apart, for a caption coming on.
    void add_chime(double t, double note, double ring) {
        add_bell(t, note, ring);
        add_bell(t, note + 7.0, ring);
    }

    void render_marks() {
        const auto penta = m_style.minor ? std::span<const int>(k_minor_penta)
                                         : std::span<const int>(k_major_penta);
        Rng rng(m_plan.seed ^ 0x4D454C4FULL);
        int arp = 0;
        int step_index = 10;  // index into the pentatonic ladder, from the tonic's octave
        for (std::size_t i = 0; i < m_plan.marks.size(); ++i) {
            const Mark& mark = m_plan.marks[i];
            const auto tones = chord_tones(m_style, degree_at(mark.time));
            // A mark falls silent just before the next one starts, so every mark stands out.
            const double ring = i + 1 < m_plan.marks.size()
                                    ? std::max(0.1, m_plan.marks[i + 1].time - mark.time - 0.03)
                                    : m_plan.seconds;
            switch (mark.kind) {
                case MarkKind::bell: {
                    const int pc = tones[static_cast<std::size_t>(arp % 3)];
                    add_bell(mark.time, place(pc, 72) + m_style.bell_octave, ring);
                    ++arp;
                    break;
                }
                case MarkKind::pluck: {
                    if (mark.row_start) {
                        step_index = 9 + rng.below(3);
                    } else {
                        step_index +=
                            std::array{-2, -1, -1, 1, 1, 2}[static_cast<std::size_t>(rng.below(6))];
                        step_index = std::clamp(step_index, 6, 15);
                    }
                    const int octave = step_index / 5;
                    const int pc = penta[static_cast<std::size_t>(step_index % 5)];
                    add_pluck(mark.time, 48 + m_style.key + 12 * octave + pc, ring);
                    break;
                }
                case MarkKind::chime:
                    add_chime(mark.time, place(tones[0], 72), ring);
                    break;
            }
        }
    }

    // Fade in and out, and keep every sample inside the encoder's range.
    void finish() {
        const double end = m_plan.seconds;
        for (std::size_t n = 0; n < m_out.size(); ++n) {
            const double t = static_cast<double>(n) / k_sample_rate;
            const double gain = ramp(t, 0.0, 0.3) * (1.0 - ramp(t, end - 3.5, end));
            m_out[n] = std::clamp(static_cast<float>(m_out[n] * gain), -1.0F, 1.0F);
        }
    }

    const TrackPlan& m_plan;
    const Style& m_style;
    Wavetable m_pad;
    Wavetable m_bass;
    Wavetable m_sine;
    std::vector<float> m_out;
};

}  // namespace

std::vector<float> render(const TrackPlan& plan) {
    const Style style = style_for(plan.seed);
    return Renderer(plan, style).run();
}

}  // namespace lirik::trackgen
