// A video file written frame by frame as the frames come: pictures and sound in, an MP4 or a
// WebM out. Nothing is kept beyond what the codecs hold, so memory stays flat however long the
// film. Until finish() succeeds the file is written under a temporary name beside the target,
// and it goes when the writer is dropped unfinished: a failed or interrupted run leaves nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace lirik::video {

// Byte order of a pixel in memory.
enum class PixelLayout {
    rgb24,   // R, G, B
    rgba32,  // R, G, B, A (alpha ignored)
    bgra32,  // B, G, R, A: an ARGB8888 surface on a little-endian machine (alpha ignored)
    argb32,  // A, R, G, B: the same surface on a big-endian machine (alpha ignored)
};

enum class Container { mp4, webm };

struct VideoSettings {
    // The picture's size and rate are the caller's: the writer knows no app.
    int width = 0;
    int height = 0;
    int fps = 0;
    PixelLayout pixels = PixelLayout::bgra32;
    int sample_rate = 22050;  // of the samples given to add_audio
    int channels = 1;
    // Encoders by their library name; empty picks the container's own (H.264 and AAC for MP4,
    // VP9 and Opus for WebM).
    std::string video_encoder;
    std::string audio_encoder;
};

// What went wrong, in words for the user; empty when all went well.
struct [[nodiscard]] Status {
    std::string error;
    bool ok() const { return error.empty(); }
};

// WebM for a name ending in .webm (any case), MP4 for any other.
Container container_for(const std::filesystem::path& file);

class VideoFile {
  public:
    // Null, with `error` naming the file, when the file cannot be written or an encoder is
    // missing.
    static std::unique_ptr<VideoFile> open(const std::filesystem::path& file,
                                           const VideoSettings& settings, std::string& error);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // One picture of width x height pixels, `stride` bytes a row, shown for 1/fps s.
    Status add_frame(const std::uint8_t* pixels, int stride);
    // Interleaved samples in [-1, 1], following those given before.
    Status add_audio(std::span<const float> samples);
    // Drains the encoders, closes the file and gives it its name. Nothing may be added after.
    Status finish();

    std::int64_t frames() const;
    const std::string& video_encoder() const;
    const std::string& audio_encoder() const;

  private:
    struct State;
    explicit VideoFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace lirik::video
