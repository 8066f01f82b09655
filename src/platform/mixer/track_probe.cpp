#include "platform/mixer/track_probe.h"

#include <ogg/ogg.h>

#include <cstdint>
#include <fstream>

#include "content/text_source.h"
#include "platform/mixer/decoder.h"

namespace lirik::mixer {

namespace {

// Where the first run of bytes between two pages begins, and how long it is; empty when every
// byte of the file belongs to a page. A seek across such a run takes the decoder time that
// grows with the square of its length, and a replay seeks.
std::string gap_problem(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot be read";
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    constexpr long k_chunk = 65536;
    std::int64_t at = 0;  // where the next page or run begins
    std::int64_t gap_at = -1;
    std::int64_t gap = 0;
    ogg_page page;
    while (gap_at < 0) {
        char* buffer = ogg_sync_buffer(&sync, k_chunk);
        in.read(buffer, k_chunk);
        const auto got = static_cast<long>(in.gcount());
        if (got <= 0) break;
        ogg_sync_wrote(&sync, got);
        for (long step = 0; (step = ogg_sync_pageseek(&sync, &page)) != 0;) {
            if (step < 0) {
                gap -= step;
                continue;
            }
            if (gap > 0) {
                gap_at = at;
                break;
            }
            at += step;
        }
    }
    ogg_sync_clear(&sync);
    if (gap_at < 0) return {};
    return "has " + std::to_string(gap) + " bytes between its pages, from byte " +
           std::to_string(gap_at);
}

}  // namespace

content::TrackLength VorbisTrackProbe::measure(const std::filesystem::path& file) const {
    const std::string shown = content::text::quoted_name(file.generic_string());
    std::string problem;
    // The same open as every play: what the loader accepts, the mixer plays.
    auto decoder = Decoder::open(file, 0, problem);
    if (!decoder) return {0.0, "track " + shown + " " + problem};
    if (problem = decoder->decodes_every_link(); !problem.empty()) {
        return {0.0, "track " + shown + " " + problem};
    }
    if (problem = gap_problem(file); !problem.empty()) {
        return {0.0, "track " + shown + " " + problem};
    }
    const TrackFormat& format = decoder->format();
    const double seconds = static_cast<double>(format.frames) / format.rate;
    if (!(seconds > 0.0)) return {0.0, "cannot measure the length of " + shown};
    return {seconds, {}};
}

}  // namespace lirik::mixer
