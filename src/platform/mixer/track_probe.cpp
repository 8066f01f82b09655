#include "platform/mixer/track_probe.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "content/text_source.h"

namespace lirik::mixer {

namespace {

// The last page of a stream lies in the file's last 64 KiB (a page holds at most 65307 bytes).
constexpr std::streamoff k_tail_bytes = 65536 + 4096;

// Whether the file ends with the stream's last page, whole: a file cut short ends elsewhere.
bool ends_with_last_page(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    const std::streamoff start = std::max<std::streamoff>(0, size - k_tail_bytes);
    std::vector<char> tail(static_cast<std::size_t>(size - start));
    in.seekg(start);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!in) return false;

    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(tail.size()));
    std::copy(tail.begin(), tail.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(tail.size()));
    bool last_is_eos = false;
    long after_last = static_cast<long>(tail.size());  // bytes that follow the last page
    long seen = 0;
    ogg_page page;
    for (;;) {
        const long step = ogg_sync_pageseek(&sync, &page);
        if (step == 0) break;
        if (step > 0) {
            seen += step;
            last_is_eos = ogg_page_eos(&page) != 0;
            after_last = static_cast<long>(tail.size()) - seen;
        } else {
            seen -= step;
        }
    }
    ogg_sync_clear(&sync);
    return last_is_eos && after_last == 0;
}

}  // namespace

content::TrackLength VorbisTrackProbe::measure(const std::filesystem::path& file) const {
    const std::string shown = content::text::quoted_name(file.generic_string());
    OggVorbis_File vorbis;
    if (ov_fopen(file.c_str(), &vorbis) != 0) {
        return {0.0, "cannot read " + shown + " as OGG Vorbis audio"};
    }
    const double seconds = ov_time_total(&vorbis, -1);
    ov_clear(&vorbis);
    if (!(seconds > 0.0)) return {0.0, "cannot measure the length of " + shown};
    if (!ends_with_last_page(file)) {
        return {0.0, "track " + shown + " is cut short: it ends before the stream's last page"};
    }
    return {seconds, {}};
}

}  // namespace lirik::mixer
