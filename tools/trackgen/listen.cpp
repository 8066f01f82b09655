#include "trackgen/listen.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::vector<double> find_onsets(const Decoded& audio) {
    // Energy of the first difference in short hops: the bed is soft and low, the marks start
    // with a bright edge, so the difference lets the marks stand out.
    constexpr int k_hop = 64;
    constexpr int k_history = 16;  // hops of the recent past that a rise is judged against
    constexpr double k_rise = 6.0;
    constexpr double k_floor = 8e-3;
    const auto& x = audio.samples;
    std::vector<double> energy;
    for (std::size_t at = 1; at + k_hop <= x.size(); at += k_hop) {
        double e = 0.0;
        for (std::size_t n = at; n < at + k_hop; ++n) {
            const double d = static_cast<double>(x[n]) - x[n - 1];
            e += d * d;
        }
        energy.push_back(e);
    }
    std::vector<double> onsets;
    const double refractory = 0.12;
    double last = -1.0;
    for (std::size_t k = k_history; k < energy.size(); ++k) {
        double past = 0.0;
        for (std::size_t j = k - k_history; j < k - 2; ++j)
            past += energy[j];
        past /= k_history - 2;
        const double t = static_cast<double>(k * k_hop) / audio.sample_rate;
        if (energy[k] > k_floor && energy[k] > k_rise * past && energy[k] > energy[k - 1] &&
            t - last > refractory) {
            onsets.push_back(t);
            last = t;
        }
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
