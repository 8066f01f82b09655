// What an open pays to vet a track (the loader's probe and every play open a track alike): a
// shipped track, and one followed by other data, which the decoder's own open took time to
// refuse that grows with the square of that data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/pack_file.h"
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

// The file opened as the loader and every play open it.
content::PackFile opened(const fs::path& file) {
    return content::PackFile::open(file, fs::canonical(file.parent_path()));
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

void probe_a_shipped_track(benchmark::State& state) {
    const mixer::VorbisTrackProbe probe;
    for (auto _ : state)
        benchmark::DoNotOptimize(probe.measure(opened(k_track)));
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
        const content::TrackLength length = probe.measure(opened(file));
        if (length.problem.empty()) state.SkipWithError("a track followed by zeros was accepted");
    }
}
BENCHMARK(probe_a_track_followed_by_zeros)
    ->Arg(16)
    ->Arg(32)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace
