#include "trackgen/listen.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace lirik::trackgen {

std::optional<Decoded> decode_ogg(const std::filesystem::path& file) {
    OggVorbis_File vf{};
    if (ov_fopen(file.c_str(), &vf) != 0) return std::nullopt;
    Decoded out;
    const vorbis_info* info = ov_info(&vf, -1);
    out.sample_rate = static_cast<int>(info->rate);
    const int channels = info->channels;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&vf, &pcm, 4096, &section);
        if (got < 0) {
            ov_clear(&vf);
            return std::nullopt;
        }
        if (got == 0) break;
        for (long i = 0; i < got; ++i) {
            float sum = 0.0F;
            for (int c = 0; c < channels; ++c)
                sum += pcm[c][i];
            out.samples.push_back(sum / static_cast<float>(channels));
        }
    }
    ov_clear(&vf);
    return out;
}

namespace {

constexpr int k_frame = 512;
constexpr int k_hop = 128;
// Bins from about 500 Hz to 6 kHz at 22050 Hz: where the marks ring and the bed is faint.
constexpr int k_low_bin = 12;
constexpr int k_high_bin = 140;

// In-place radix-2 transform of a power-of-two length.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const auto turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= turn;
            }
        }
    }
}

}  // namespace

std::vector<double> find_onsets(const Decoded& audio) {
    // Spectral rise between a frame and the frame just before it: a mark brings new partials,
    // while the bed changes slowly and a ringing mark only fades.
    constexpr double k_threshold = 4.0;
    constexpr double k_refractory = 0.12;
    // Spectral weight below which a frame counts as silence, so the bed fading in is no mark.
    constexpr double k_quiet = 1.0;
    const auto& x = audio.samples;
    std::vector<double> window(k_frame);
    for (int n = 0; n < k_frame; ++n) {
        window[static_cast<std::size_t>(n)] =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / k_frame);
    }
    std::vector<std::vector<double>> spectra;
    std::vector<std::complex<double>> buffer(k_frame);
    for (std::size_t at = 0; at + k_frame <= x.size(); at += k_hop) {
        for (std::size_t n = 0; n < k_frame; ++n)
            buffer[n] = x[at + n] * window[n];
        fft(buffer);
        std::vector<double> mags;
        for (int k = k_low_bin; k <= k_high_bin; ++k) {
            mags.push_back(std::abs(buffer[static_cast<std::size_t>(k)]));
        }
        spectra.push_back(std::move(mags));
    }
    constexpr std::size_t k_apart = k_frame / k_hop;  // the frame before, not overlapping
    std::vector<double> flux(spectra.size(), 0.0);
    for (std::size_t f = k_apart; f < spectra.size(); ++f) {
        double rise = 0.0;
        double before = 0.0;
        for (std::size_t k = 0; k < spectra[f].size(); ++k) {
            rise += std::max(0.0, spectra[f][k] - spectra[f - k_apart][k]);
            before += spectra[f - k_apart][k];
        }
        flux[f] = rise / (before + k_quiet);
    }
    // The rise peaks when the frame has taken in the attack; its start then lies a little
    // before the mark, which the offset makes up for.
    constexpr double k_offset = 0.25 * k_frame;
    std::vector<double> onsets;
    double last = -1.0;
    for (std::size_t f = 1; f + 1 < flux.size(); ++f) {
        if (flux[f] < k_threshold || flux[f] < flux[f - 1] || flux[f] < flux[f + 1]) continue;
        const double t = (static_cast<double>(f * k_hop) + k_offset) / audio.sample_rate;
        if (t - last < k_refractory) continue;
        onsets.push_back(t);
        last = t;
    }
    return onsets;
}

Agreement compare(std::span<const Mark> marks, std::span<const double> onsets, double tolerance) {
    Agreement out;
    auto nearest = [](std::span<const double> sorted, double t) {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
        double best = 1e9;
        if (it != sorted.end()) best = *it - t;
        if (it != sorted.begin() && t - *(it - 1) < std::abs(best)) best = *(it - 1) - t;
        return best;
    };
    std::vector<double> mark_times;
    for (const Mark& m : marks)
        mark_times.push_back(m.time);
    std::sort(mark_times.begin(), mark_times.end());
    for (const double t : mark_times) {
        const double offset = nearest(onsets, t);
        if (std::abs(offset) <= tolerance) {
            ++out.heard;
            if (std::abs(offset) > std::abs(out.worst_offset)) out.worst_offset = offset;
        } else {
            ++out.missed;
            out.missed_times.push_back(t);
        }
    }
    for (const double t : onsets) {
        if (std::abs(nearest(mark_times, t)) > tolerance) ++out.extra;
    }
    return out;
}

}  // namespace lirik::trackgen
