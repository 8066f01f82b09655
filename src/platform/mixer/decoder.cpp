#include "platform/mixer/decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lirik::mixer {

// The decoder's view of the bytes: where it reads next.
struct Decoder::State {
    OggVorbis_File file{};
    const TrackBytes* bytes = nullptr;
    std::size_t at = 0;
    bool open = false;
};

namespace {

std::size_t read_cb(void* out, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<Decoder::State*>(source);
    const std::size_t wanted = size * count;
    const std::size_t left = s->bytes->size() - s->at;
    const std::size_t n = std::min(wanted, left);
    if (n > 0) std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
    return size == 0 ? 0 : n / size;
}

int seek_cb(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<Decoder::State*>(source);
    const auto size = static_cast<ogg_int64_t>(s->bytes->size());
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(s->at);
    if (whence == SEEK_END) base = size;
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > size) return -1;
    s->at = static_cast<std::size_t>(to);
    return 0;
}

long tell_cb(void* source) {
    return static_cast<long>(static_cast<Decoder::State*>(source)->at);
}

constexpr ov_callbacks k_callbacks{read_cb, seek_cb, nullptr, tell_cb};

const char* describe(int code) {
    switch (code) {
        case OV_ENOTVORBIS:
            return "not an Ogg Vorbis stream";
        case OV_EVERSION:
            return "unsupported Vorbis version";
        case OV_EBADHEADER:
            return "damaged Vorbis header";
        case OV_EREAD:
            return "read error";
        default:
            return "cannot decode";
    }
}

}  // namespace

std::unique_ptr<Decoder> Decoder::open(std::shared_ptr<const TrackBytes> bytes,
                                       std::int64_t start_frame, std::string& error) {
    if (!bytes) {
        error = "no track data";
        return nullptr;
    }
    std::unique_ptr<Decoder> d(new Decoder());
    d->m_bytes = std::move(bytes);
    d->m_state = std::make_unique<State>();
    d->m_state->bytes = d->m_bytes.get();
    const int rc = ov_open_callbacks(d->m_state.get(), &d->m_state->file, nullptr, 0, k_callbacks);
    if (rc != 0) {
        error = describe(rc);
        return nullptr;
    }
    d->m_state->open = true;
    const vorbis_info* info = ov_info(&d->m_state->file, -1);
    const ogg_int64_t total = ov_pcm_total(&d->m_state->file, -1);
    if (!info || total < 0) {
        error = "cannot measure the track";
        return nullptr;
    }
    d->m_format = TrackFormat{static_cast<int>(info->rate), info->channels, total};
    if (start_frame > 0 && !d->seek(start_frame)) {
        error = "cannot seek in the track";
        return nullptr;
    }
    return d;
}

Decoder::~Decoder() {
    if (m_state && m_state->open) ov_clear(&m_state->file);
}

int Decoder::read(float**& channels, int max_frames) {
    int section = 0;
    for (;;) {
        const long n = ov_read_float(&m_state->file, &channels, max_frames, &section);
        // A hole in the stream is skipped; the next read goes on after it.
        if (n == OV_HOLE) continue;
        return n > 0 ? static_cast<int>(n) : 0;
    }
}

bool Decoder::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, m_format.frames);
    return ov_pcm_seek(&m_state->file, frame) == 0;
}

std::optional<TrackFormat> probe(std::shared_ptr<const TrackBytes> bytes, std::string& error) {
    auto d = Decoder::open(std::move(bytes), 0, error);
    if (!d) return std::nullopt;
    return d->format();
}

}  // namespace lirik::mixer
