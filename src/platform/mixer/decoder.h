// A streaming decoder over a track's compressed bytes held in memory: decodes on demand, a
// block at a time, so no track is ever held decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lirik::mixer {

using TrackBytes = std::vector<std::uint8_t>;

struct TrackFormat {
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;  // length in sample frames
};

class Decoder {
  public:
    // Opens the bytes and seeks to `start_frame` exactly. Null when the bytes are not a track
    // the decoder reads; `error` says why.
    static std::unique_ptr<Decoder> open(std::shared_ptr<const TrackBytes> bytes,
                                         std::int64_t start_frame, std::string& error);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const TrackFormat& format() const { return m_format; }
    // Decodes up to `max_frames` frames; `channels` points at one plane per channel, valid until
    // the next call. Returns 0 at the end of the track.
    int read(float**& channels, int max_frames);
    bool seek(std::int64_t frame);

    struct State;

  private:
    Decoder() = default;

    std::shared_ptr<const TrackBytes> m_bytes;
    std::unique_ptr<State> m_state;
    TrackFormat m_format;
};

// The format of a track without keeping a decoder open.
std::optional<TrackFormat> probe(std::shared_ptr<const TrackBytes> bytes, std::string& error);

}  // namespace lirik::mixer
