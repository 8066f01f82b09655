// A streaming decoder over a track file, opened as the loader vets it (content::PackFile):
// decodes on demand, a block at a time, reading the file through its descriptor as it goes, so
// no track is ever held in memory, compressed or decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "content/pack_file.h"

namespace lirik::mixer {

struct TrackFormat {
    int rate = 0;
    int channels = 0;         // of the first link; a later link may have other channels
    std::int64_t frames = 0;  // length in sample frames, every link together
};

// How much of its track a file must hold: all of it, or (a page whose tracks arrive while
// they play) the whole pages from its start that have arrived so far.
enum class Extent { whole, arriving };

class Decoder {
  public:
    // Takes the opened file and seeks to `start_frame` exactly. Null when the file is not a
    // whole track the decoder plays; `error` then says why, as the rest of a sentence about the
    // track ("is cut short: ..."). Before the decoder trusts the file, the open checks its size
    // and its last page, walks its pages, reads the headers and decodes the first frame of every
    // link: the loader's probe and every play open a track alike, reading the file once through.
    // A track still arriving may end before the stream's last page; it then plays to the end
    // of its last whole page.
    static std::unique_ptr<Decoder> open(content::PackFile file, std::int64_t start_frame,
                                         std::string& error, Extent extent = Extent::whole);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const TrackFormat& format() const { return m_format; }
    // Decodes up to `max_frames` frames of one link; `planes` points at one plane for each of
    // that link's `channels`, valid until the next call. Returns 0 at the end of the track.
    int read(float**& planes, int& channels, int max_frames);
    bool seek(std::int64_t frame);

    struct State;

  private:
    friend std::optional<TrackFormat> probe(const content::PackFile& file, std::string& error);

    Decoder() = default;
    // The open over a file that `owned` holds, or that the caller keeps open meanwhile.
    static std::unique_ptr<Decoder> open_file(const content::PackFile* file,
                                              content::PackFile owned, std::int64_t start_frame,
                                              std::string& error, Extent extent);
    // Whether a decoder can be built for every link, each link's first frame decoded: a header
    // may read and still describe no decoder. Empty when it can; the decoder then stands at the
    // track's start again.
    std::string link_starts_problem();

    std::unique_ptr<State> m_state;
    TrackFormat m_format;
};

// The format of a track, with every check of the open, on a file the caller keeps.
std::optional<TrackFormat> probe(const content::PackFile& file, std::string& error);

}  // namespace lirik::mixer
