// What the loader pays to vet a track: a shipped track, and one followed by other data (which
// the decoder's own open took time to refuse that grows with the square of that data); and what
// the decoder pays to seek in a track with a run of other data between two pages, which the
// loader refuses for that reason.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mixer/decoder.h"
#include "platform/mixer/track_probe.h"

namespace {

using namespace lirik;
namespace fs = std::filesystem;

const fs::path k_track = fs::path(LIRIK_CONTENT_DIR) / "tracks" / "sound10.ogg";

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of its own under the system's temporary folder, removed at the end.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string name = (fs::temp_directory_path() / "lirik-bench-XXXXXX").string();
        if (::mkdtemp(name.data())) dir = name;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

void probe_a_shipped_track(benchmark::State& state) {
    const mixer::VorbisTrackProbe probe;
    for (auto _ : state)
        benchmark::DoNotOptimize(probe.measure(k_track));
}
BENCHMARK(probe_a_shipped_track)->Unit(benchmark::kMicrosecond);

// The shipped track followed by N MiB of zeros: refused either way; what differs is when.
void probe_a_track_followed_by_zeros(benchmark::State& state) {
    const Scratch scratch;
    const fs::path file = scratch.dir / "tail.ogg";
    write(file,
          read_all(k_track) + std::string(static_cast<std::size_t>(state.range(0)) << 20, '\0'));
    const mixer::VorbisTrackProbe probe;
    for (auto _ : state) {
        const content::TrackLength length = probe.measure(file);
        if (length.problem.empty()) state.SkipWithError("a track followed by zeros was accepted");
    }
}
BENCHMARK(probe_a_track_followed_by_zeros)
    ->Arg(16)
    ->Arg(32)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond);

// N MiB of zeros between two pages of the shipped track: the open, then 19 seeks from 5% to 95%
// of the track, as 19 replays would.
void seek_across_zeros_between_pages(benchmark::State& state) {
    const Scratch scratch;
    const fs::path file = scratch.dir / "hole.ogg";
    const std::string track = read_all(k_track);
    const std::size_t middle = track.find("OggS", track.size() / 2);
    write(file, track.substr(0, middle) +
                    std::string(static_cast<std::size_t>(state.range(0)) << 20, '\0') +
                    track.substr(middle));
    for (auto _ : state) {
        std::string error;
        auto decoder = mixer::Decoder::open(file, 0, error);
        if (!decoder) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (int k = 1; k < 20; ++k)
            benchmark::DoNotOptimize(decoder->seek(decoder->format().frames * k / 20));
    }
}
BENCHMARK(seek_across_zeros_between_pages)->Arg(4)->Arg(16)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
