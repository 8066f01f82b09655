#include "platform/mixer/track_probe.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <ios>
#include <memory>
#include <vector>

#include "content/text_source.h"

namespace lirik::mixer {

namespace {

// The last page of a stream lies in the file's last 64 KiB (a page holds at most 65307 bytes).
constexpr std::streamoff k_tail_bytes = 65536 + 4096;

// Whether the file ends with the stream's last page, whole: a file cut short ends elsewhere.
bool ends_with_last_page(const content::PackFile& file) {
    const auto size = static_cast<std::streamoff>(file.size());
    const std::streamoff start = std::max<std::streamoff>(0, size - k_tail_bytes);
    std::vector<char> tail(static_cast<std::size_t>(size - start));
    if (file.read_at(static_cast<std::uint64_t>(start), tail.data(), tail.size()) !=
        static_cast<long>(tail.size()))
        return false;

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

// The decoder reads the opened file through its descriptor, never by its name.
struct Reader {
    const content::PackFile* file;
    std::uint64_t at = 0;
};

std::size_t read_cb(void* out, std::size_t size, std::size_t count, void* source) {
    auto* r = static_cast<Reader*>(source);
    const long got = size == 0 ? 0 : r->file->read_at(r->at, out, size * count);
    if (got <= 0) return 0;
    r->at += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got) / size;
}

int seek_cb(void* source, ogg_int64_t offset, int whence) {
    auto* r = static_cast<Reader*>(source);
    const auto size = static_cast<ogg_int64_t>(r->file->size());
    const ogg_int64_t base =
        whence == SEEK_CUR ? static_cast<ogg_int64_t>(r->at) : (whence == SEEK_END ? size : 0);
    if (base + offset < 0) return -1;
    r->at = static_cast<std::uint64_t>(base + offset);
    return 0;
}

long tell_cb(void* source) {
    return static_cast<long>(static_cast<Reader*>(source)->at);
}

}  // namespace

content::TrackLength VorbisTrackProbe::measure(const content::PackFile& file) const {
    const std::string shown = content::text::quoted_name(file.path().generic_string());
    OggVorbis_File vorbis;
    Reader reader{&file};
    if (ov_open_callbacks(&reader, &vorbis, nullptr, 0,
                          ov_callbacks{read_cb, seek_cb, nullptr, tell_cb}) != 0) {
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
