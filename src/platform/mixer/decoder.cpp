#include "platform/mixer/decoder.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lirik::mixer {

// The decoder's view of the file: where it reads next, and the size the file had at open, past
// which nothing is read even if the file grows.
struct Decoder::State {
    OggVorbis_File file{};
    content::PackFile owned;
    const content::PackFile* pack_file = nullptr;  // `owned`, or one the caller keeps open
    std::int64_t size = 0;
    std::int64_t at = 0;
    bool open = false;
    // Set at the decoder's first failure (other than a hole in the stream): a link whose decoder
    // could not be built is left half made, and any read or seek after that may divide by zero
    // inside it, so nothing more is asked of it.
    bool failed = false;
    bool read_error = false;  // a read of the file failed, as against what it holds

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (open) ov_clear(&file);
    }
};

namespace {

// The last page of a stream lies in the file's last 64 KiB (a page holds at most 65307 bytes).
constexpr std::int64_t k_tail_bytes = 65536 + 4096;
// A Vorbis packet takes at least a byte and yields at most 4096 frames (half its largest
// block): no stream holds more frames than that for every byte of its file.
constexpr std::int64_t k_most_frames_per_byte = 4096;
// The rates a device plays; a track outside them is not one the encoders make.
constexpr long k_lowest_rate = 8000;
constexpr long k_highest_rate = 192000;

// Reads `n` bytes at `offset`, fewer at the end of the file; -1 on an error.
long read_at(const content::PackFile& file, void* out, std::size_t n, std::int64_t offset) {
    std::size_t got = 0;
    while (got < n) {
        const long r = file.read_at(static_cast<std::uint64_t>(offset) + got,
                                    static_cast<char*>(out) + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

std::size_t read_cb(void* out, std::size_t size, std::size_t count, void* source) {
    auto* s = static_cast<Decoder::State*>(source);
    if (size == 0) return 0;
    const auto wanted = static_cast<std::int64_t>(std::min(count, SIZE_MAX / size) * size);
    const std::int64_t n = std::min(wanted, s->size - s->at);
    const long got = n > 0 ? read_at(*s->pack_file, out, static_cast<std::size_t>(n), s->at) : 0;
    if (got < 0) {
        s->read_error = true;
        return 0;  // errno tells the decoder it was an error, not the end
    }
    // The decoder reads errno after a read of nothing: at the end it must say no error.
    if (got == 0) errno = 0;
    s->at += got;
    return static_cast<std::size_t>(got) / size;
}

int seek_cb(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<Decoder::State*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = s->at;
    if (whence == SEEK_END) base = s->size;
    if (offset > s->size || offset < -s->size) return -1;
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > s->size) return -1;
    s->at = to;
    return 0;
}

long tell_cb(void* source) {
    return static_cast<long>(static_cast<Decoder::State*>(source)->at);
}

constexpr ov_callbacks k_callbacks{read_cb, seek_cb, nullptr, tell_cb};

// `read_error`: whether a read of the file failed; the decoder's open also reports a later link
// whose headers do not read as a read error.
std::string cannot_decode(int code, bool read_error) {
    const char* why = "it cannot be decoded";
    switch (code) {
        case OV_ENOTVORBIS:
            why = "not an Ogg Vorbis stream";
            break;
        case OV_EVERSION:
            why = "unsupported Vorbis version";
            break;
        case OV_EBADHEADER:
            why = "damaged Vorbis header";
            break;
        case OV_EREAD:
            why = read_error ? "read error" : "a later link is damaged";
            break;
        default:
            break;
    }
    return std::string("cannot be read as OGG Vorbis audio: ") + why;
}

std::string claims_too_much(std::int64_t frames, std::int64_t size) {
    return "claims " + std::to_string(frames) + " frames, more than a file of " +
           std::to_string(size) + " bytes can hold";
}

// Whether the file ends with the stream's last page, whole, and that page gives a length the
// file can hold. Read before the decoder opens the file: the decoder's open looks for the last
// page back from the end, in time that grows with the square of whatever follows it.
std::string tail_problem(const content::PackFile& file, std::int64_t size, Extent extent) {
    const std::int64_t start = std::max<std::int64_t>(0, size - k_tail_bytes);
    std::vector<char> tail(static_cast<std::size_t>(size - start));
    if (read_at(file, tail.data(), tail.size(), start) != static_cast<long>(tail.size())) {
        return "cannot be read";
    }
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(tail.size()));
    std::copy(tail.begin(), tail.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(tail.size()));
    bool found = false;
    bool last_is_eos = false;
    std::int64_t granule = 0;
    std::int64_t after_last = 0;  // bytes that follow the last page
    std::int64_t seen = 0;
    ogg_page page;
    for (;;) {
        const long step = ogg_sync_pageseek(&sync, &page);
        if (step == 0) break;
        if (step > 0) {
            seen += step;
            found = true;
            last_is_eos = ogg_page_eos(&page) != 0;
            granule = ogg_page_granulepos(&page);
            after_last = static_cast<std::int64_t>(tail.size()) - seen;
        } else {
            seen -= step;
        }
    }
    ogg_sync_clear(&sync);
    if (!found) {
        char head[4] = {};
        const bool ogg =
            read_at(file, head, sizeof head, 0) == 4 && std::memcmp(head, "OggS", 4) == 0;
        if (!ogg) return "cannot be read as OGG Vorbis audio: not an Ogg stream";
        return "does not end with an Ogg page: its last " + std::to_string(tail.size()) +
               " bytes hold none";
    }
    if (!last_is_eos && extent == Extent::whole)
        return "is cut short: it ends before the stream's last page";
    if (after_last > 0) {
        return "has " + std::to_string(after_last) + " bytes after the stream's last page";
    }
    if (granule < -1 || granule > size * k_most_frames_per_byte) {
        return claims_too_much(granule, size);
    }
    return {};
}

// Where the first run of bytes between two pages begins, and how long it is; empty when the
// pages follow one another. The decoder meets such a run with scans that take time growing
// with the square of its length at every seek across it (and a replay seeks), and runs of
// damaged pages have led its framing into reading past its buffers.
std::string gap_problem(const content::PackFile& file, std::int64_t size) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    constexpr long k_chunk = 65536;
    std::int64_t read = 0;
    std::int64_t at = 0;  // where the next page or run begins
    std::int64_t gap = 0;
    std::string problem;
    ogg_page page;
    while (problem.empty() && read < size) {
        char* buffer = ogg_sync_buffer(&sync, k_chunk);
        const long got =
            read_at(file, buffer,
                    static_cast<std::size_t>(std::min<std::int64_t>(k_chunk, size - read)), read);
        if (got <= 0) {
            problem = "cannot be read";
            break;
        }
        read += got;
        ogg_sync_wrote(&sync, got);
        for (long step = 0; (step = ogg_sync_pageseek(&sync, &page)) != 0;) {
            if (step < 0) {
                gap -= step;
                continue;
            }
            if (gap > 0) {
                problem = "has " + std::to_string(gap) + " bytes " +
                          (at == 0 ? std::string("before its first page")
                                   : "between its pages, from byte " + std::to_string(at));
                break;
            }
            at += step;
        }
    }
    ogg_sync_clear(&sync);
    return problem;
}

// Every link of a chain is counted in frames of one rate: the start positions, the clock's
// replays and the track's length all are.
std::string links_problem(OggVorbis_File& file) {
    const vorbis_info* first = ov_info(&file, 0);
    if (!first) return "cannot be read as OGG Vorbis audio";
    if (first->rate < k_lowest_rate || first->rate > k_highest_rate) {
        return "plays at " + std::to_string(first->rate) + " Hz: a track plays at " +
               std::to_string(k_lowest_rate) + " to " + std::to_string(k_highest_rate) + " Hz";
    }
    for (long link = 1; link < ov_streams(&file); ++link) {
        const vorbis_info* info = ov_info(&file, static_cast<int>(link));
        if (info && info->rate == first->rate) continue;
        return "changes its sample rate at link " + std::to_string(link + 1) + ", to " +
               std::to_string(info ? info->rate : 0) + " Hz from " + std::to_string(first->rate) +
               " Hz: every link of a track plays at one rate";
    }
    return {};
}

}  // namespace

std::unique_ptr<Decoder> Decoder::open(content::PackFile file, std::int64_t start_frame,
                                       std::string& error, Extent extent) {
    return open_file(nullptr, std::move(file), start_frame, error, extent);
}

std::unique_ptr<Decoder> Decoder::open_file(const content::PackFile* file, content::PackFile owned,
                                            std::int64_t start_frame, std::string& error,
                                            Extent extent) {
    auto state = std::make_unique<State>();
    state->owned = std::move(owned);
    state->pack_file = file ? file : &state->owned;
    const content::PackFile& f = *state->pack_file;
    if (!f.ok()) {
        error = f.presence() == content::Presence::missing ? "is missing" : f.problem();
        return nullptr;
    }
    // As large as any binary file of the pack may be: the walk below reads it all.
    if (f.size() > content::k_max_binary_bytes) {
        error = "is larger than " + std::to_string(content::k_max_binary_bytes >> 20) +
                " MiB, the most a file of the pack may hold";
        return nullptr;
    }
    state->size = static_cast<std::int64_t>(f.size());
    if (error = tail_problem(f, state->size, extent); !error.empty()) return nullptr;
    if (error = gap_problem(f, state->size); !error.empty()) return nullptr;
    // On a failure the decoder's open clears what it made.
    const int rc = ov_open_callbacks(state.get(), &state->file, nullptr, 0, k_callbacks);
    if (rc != 0) {
        error = cannot_decode(rc, state->read_error);
        return nullptr;
    }
    state->open = true;
    if (error = links_problem(state->file); !error.empty()) return nullptr;
    const ogg_int64_t total = ov_pcm_total(&state->file, -1);
    if (total < 0) {
        error = "cannot be measured";
        return nullptr;
    }
    if (total > state->size * k_most_frames_per_byte) {
        error = claims_too_much(total, state->size);
        return nullptr;
    }
    const vorbis_info* info = ov_info(&state->file, 0);
    std::unique_ptr<Decoder> d(new Decoder());
    d->m_state = std::move(state);
    d->m_format = TrackFormat{static_cast<int>(info->rate), info->channels, total};
    if (error = d->link_starts_problem(); !error.empty()) return nullptr;
    if (start_frame > 0 && !d->seek(start_frame)) {
        error = "cannot seek in the track";
        return nullptr;
    }
    return d;
}

Decoder::~Decoder() = default;

int Decoder::read(float**& planes, int& channels, int max_frames) {
    while (!m_state->failed) {
        int link = 0;
        const long n = ov_read_float(&m_state->file, &planes, max_frames, &link);
        // A hole in the stream is skipped; the next read goes on after it.
        if (n == OV_HOLE) continue;
        if (n < 0) m_state->failed = true;
        if (n <= 0) return 0;
        // Each read holds frames of one link, in that link's channels.
        const vorbis_info* info = ov_info(&m_state->file, link);
        channels = info ? info->channels : 1;
        return static_cast<int>(n);
    }
    return 0;
}

bool Decoder::seek(std::int64_t frame) {
    if (m_state->failed) return false;
    frame = std::clamp<std::int64_t>(frame, 0, m_format.frames);
    // A seek that fails while it decodes its way to the frame still reports success, standing
    // at the track's end: only a seek that lands on the frame succeeded.
    if (ov_pcm_seek(&m_state->file, frame) == 0 && ov_pcm_tell(&m_state->file) == frame) {
        return true;
    }
    m_state->failed = true;
    return false;
}

std::string Decoder::link_starts_problem() {
    std::int64_t start = 0;
    for (long link = 0; link < ov_streams(&m_state->file); ++link) {
        const std::int64_t frames = ov_pcm_total(&m_state->file, static_cast<int>(link));
        if (frames > 0) {
            float** planes = nullptr;
            int channels = 0;
            if (!seek(start) || read(planes, channels, 1) == 0) {
                return "cannot be decoded from link " + std::to_string(link + 1) + " on";
            }
        }
        start += std::max<std::int64_t>(0, frames);
    }
    return seek(0) ? std::string() : "cannot be decoded";
}

std::optional<TrackFormat> probe(const content::PackFile& file, std::string& error) {
    auto d = Decoder::open_file(&file, content::PackFile(), 0, error, Extent::whole);
    if (!d) return std::nullopt;
    return d->format();
}

}  // namespace lirik::mixer
