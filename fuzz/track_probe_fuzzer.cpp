// The Vorbis track probe on a file holding the input.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_pack.h"
#include "platform/mixer/track_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lirik::fuzzing;
    static const Scratch scratch("lirik-fuzz-track");
    const fs::path file = scratch.dir / "track.ogg";
    write_file(file, data, size);
    static const lirik::mixer::VorbisTrackProbe probe;
    static const fs::path folder = fs::canonical(scratch.dir);
    const auto opened = lirik::content::PackFile::open(file, folder);
    const lirik::content::TrackLength length = probe.measure(opened);
    if (length.problem.empty() && !(std::isfinite(length.seconds) && length.seconds > 0)) {
        __builtin_trap();  // a whole track of no length
    }
    return 0;
}
