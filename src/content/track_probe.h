// How the loader learns a track's length without knowing its audio format: the audio side
// opens the file with its own decoder.
#pragma once

#include <string>

#include "content/pack_file.h"

namespace lirik::content {

struct TrackLength {
    double seconds = 0.0;
    std::string problem;  // empty when the file is a whole, playable track
};

class TrackProbe {
  public:
    virtual ~TrackProbe() = default;
    // `file` is a regular file of the pack, opened; it is read through its descriptor only. A
    // problem reads as the rest of a sentence about the file ("cannot read ... as OGG Vorbis
    // audio").
    virtual TrackLength measure(const PackFile& file) const = 0;
};

}  // namespace lirik::content
