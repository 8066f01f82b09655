// Compresses mono samples into an Ogg Vorbis file image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lirik::trackgen {

struct EncodeSettings {
    int sample_rate = 22050;
    float quality = 0.1F;     // variable bit rate, -0.1 .. 1.0
    int serial = 0x4C697269;  // fixed, so reruns give the same bytes
    std::string title;
};

// The whole file in memory; nullopt when the encoder refuses the settings.
std::optional<std::vector<std::uint8_t>> encode_vorbis(std::span<const float> samples,
                                                       const EncodeSettings& settings);

}  // namespace lirik::trackgen
