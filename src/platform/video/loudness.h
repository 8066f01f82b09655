// How loud a sound is, as EBU R 128 measures it (libavfilter's ebur128), and the loudnorm chain
// that brings it to a target loudness under a true-peak ceiling.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace lirik::video {

struct Loudness {
    double integrated = 0;  // LUFS
    double true_peak = 0;   // dBTP
};

// Interleaved samples in [-1, 1] at `rate`, through `chain` first when it is not empty, heard as
// a file holds them: at 48 kHz, one channel given as two when `stereo` (which counts 3 dB louder
// than the one alone).
std::optional<Loudness> measure_loudness(std::span<const float> samples, int rate, int channels,
                                         bool stereo, const std::string& chain, std::string& error);

// libavfilter's loudnorm aiming at `integrated` LUFS with peaks at most `true_peak` dBTP.
std::string loudnorm_chain(double integrated, double true_peak);

struct Normalised {
    std::string chain;  // the filter chain for VideoSettings::audio_filter
    Loudness before, after;
};

// The loudnorm chain that brings these samples to `integrated`: its limiter costs the sound some
// loudness, so the target it is given is moved by what a first measured pass fell short.
std::optional<Normalised> normalise(std::span<const float> samples, int rate, int channels,
                                    bool stereo, double integrated, double true_peak,
                                    std::string& error);

}  // namespace lirik::video
