// Writes the track fuzzers' seeds: small tracks of every shape the decoder meets (mono and
// stereo, several rates, chains whose links differ), made with the encoder here, so that no
// seed comes from elsewhere. The mixer's seeds carry scripts (track_mixer_fuzzer.cpp).
// Usage: fuzz_track_seeds PROBE_DIR MIXER_DIR
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ogg_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using lirik::testing::chain;
using lirik::testing::encode_ogg;
using lirik::testing::test_signal;

Bytes track(int rate, int channels, double seconds, int serial) {
    std::vector<std::vector<float>> planes;
    for (int c = 0; c < channels; ++c)
        planes.push_back(test_signal(rate, seconds, 0.3, static_cast<std::uint32_t>(serial + c)));
    return encode_ogg(planes, rate, serial);
}

// A script in the harness's layout: commands of four bytes, their count, the format byte.
Bytes with_script(Bytes bytes, const std::vector<std::array<std::uint8_t, 4>>& commands,
                  std::uint8_t format) {
    for (const auto& c : commands)
        bytes.insert(bytes.end(), c.begin(), c.end());
    bytes.push_back(static_cast<std::uint8_t>(commands.size()));
    bytes.push_back(format);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_track_seeds PROBE_DIR MIXER_DIR\n");
        return 2;
    }
    const fs::path probe_dir = argv[1];
    const fs::path mixer_dir = argv[2];
    fs::create_directories(probe_dir);
    fs::create_directories(mixer_dir);
    // A chain's first link spans a few pages, so that seeks inside it bisect.
    const std::vector<std::pair<std::string, Bytes>> tracks = {
        {"mono-22050", track(22050, 1, 0.4, 1)},
        {"stereo-44100", track(44100, 2, 0.3, 2)},
        {"mono-8000", track(8000, 1, 0.5, 3)},
        {"stereo-then-mono", chain(track(22050, 2, 1.0, 4), track(22050, 1, 0.2, 5))},
        {"mono-then-stereo", chain(track(22050, 1, 1.0, 6), track(22050, 2, 0.2, 7))},
        {"22050-then-48000", chain(track(22050, 1, 1.0, 8), track(48000, 1, 0.2, 9))},
    };
    // Mix, pause, mix through the fade, resume, replay half-way, stop; in device-sized and
    // frame-sized blocks.
    const std::vector<std::vector<std::array<std::uint8_t, 4>>> scripts = {
        {{0, 0xFF, 0x31, 0}, {1, 0, 0, 0}, {0, 0x40, 0, 0}, {2, 0, 0, 0}, {0, 0xFF, 0x73, 0}},
        {{0, 0xDF, 0x02, 0},
         {4, 0x00, 0x10, 0},
         {0, 0xDF, 0x72, 0},
         {3, 0, 0, 0},
         {0, 0x10, 0, 0},
         {6, 0, 0, 0}},
        {{5, 0x00, 0x08, 0}, {1, 0, 0, 0}, {5, 0x00, 0x01, 0}, {2, 0, 0, 0}, {0, 0xFF, 0x7F, 0}},
    };
    const std::uint8_t formats[] = {0x06, 0x09, 0x0F};
    for (const auto& [name, bytes] : tracks) {
        lirik::testing::write_bytes(probe_dir / (name + ".ogg"), bytes);
        for (std::size_t s = 0; s < scripts.size(); ++s) {
            lirik::testing::write_bytes(mixer_dir / (name + "-" + std::to_string(s)),
                                        with_script(bytes, scripts[s], formats[s]));
        }
    }
    return 0;
}
