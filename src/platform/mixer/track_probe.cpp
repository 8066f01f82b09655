#include "platform/mixer/track_probe.h"

#include "content/text_source.h"
#include "platform/mixer/decoder.h"

namespace lirik::mixer {

content::TrackLength VorbisTrackProbe::measure(const content::PackFile& file) const {
    const std::string shown = content::text::quoted_name(file.path().generic_string());
    std::string problem;
    // The open of every play: what the loader accepts, the mixer plays.
    const auto format = probe(file, problem);
    if (!format) return {0.0, "track " + shown + " " + problem};
    const double seconds = static_cast<double>(format->frames) / format->rate;
    if (!(seconds > 0.0)) return {0.0, "cannot measure the length of " + shown};
    return {seconds, {}};
}

}  // namespace lirik::mixer
