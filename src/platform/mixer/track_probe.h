// The loader's track probe over the Vorbis decoder: opens a track, measures it and makes sure
// the file holds the whole stream.
#pragma once

#include "content/track_probe.h"

namespace lirik::mixer {

class VorbisTrackProbe final : public content::TrackProbe {
  public:
    content::TrackLength measure(const content::PackFile& file) const override;
};

}  // namespace lirik::mixer
