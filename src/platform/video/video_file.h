// A video file written frame by frame as the frames come: pictures and sound in, an MP4 or a
// WebM out. Nothing is kept beyond what the codecs hold, so memory stays flat however long the
// film. Until finish() succeeds the file is written under a temporary name beside the target,
// and it goes when the writer is dropped unfinished: a failed or interrupted run leaves nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lirik::video {

// Byte order of a pixel in memory.
enum class PixelLayout {
    rgb24,   // R, G, B
    rgba32,  // R, G, B, A (alpha ignored)
    bgra32,  // B, G, R, A: an ARGB8888 surface on a little-endian machine (alpha ignored)
    argb32,  // A, R, G, B: the same surface on a big-endian machine (alpha ignored)
};

enum class Container { mp4, webm };

// A line of text shown from `start` to `end`, seconds of the file's clock.
struct SubtitleCue {
    double start = 0;
    double end = 0;
    std::string text;
};

struct VideoSettings {
    // The picture's size and rate are the caller's: the writer knows no app.
    int width = 0;
    int height = 0;
    int fps = 0;
    // The size of the pictures given to add_frame, when smaller than the file's: each is centred
    // on black. 0: the file's size.
    int picture_width = 0;
    int picture_height = 0;
    PixelLayout pixels = PixelLayout::bgra32;
    int sample_rate = 22050;  // of the samples given to add_audio
    int channels = 1;
    // The file's sound: its rate (0: the encoder's nearest to sample_rate) and channels (0: as
    // given; two from one carry the same samples in both).
    int output_rate = 0;
    int output_channels = 0;
    // A libavfilter chain the sound goes through before it is resampled ("loudnorm=..."); empty
    // for none.
    std::string audio_filter;
    // Frames from one keyframe to the next; 0: five seconds.
    int keyframe_interval = 0;
    // x264's tuning for the kind of picture ("animation"); empty for none.
    std::string tune;
    // A subtitle track (MP4: mov_text, WebM: WebVTT); its cues come through add_subtitles.
    bool subtitle_track = false;
    std::string subtitle_language = "und";
    // The container; none: by the file's name. Required for "-", standard output.
    std::optional<Container> container;
    // When false, finish() leaves a file that appeared at the name meanwhile and fails.
    bool replace = true;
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

// By the file's extension (.mp4, .webm; any case); none for any other.
std::optional<Container> container_for(const std::filesystem::path& file);
// By name: "mp4", "webm".
std::optional<Container> container_named(std::string_view name);
// The extensions a file may have, for a message: ".mp4, .webm".
std::string container_extensions();

class VideoFile {
  public:
    // Null, with `error` naming the file, when the file cannot be written, its name has no
    // known extension, or an encoder is missing. "-" writes to standard output as it goes
    // (MP4 in fragments, WebM as it is), with settings.container saying which.
    static std::unique_ptr<VideoFile> open(const std::filesystem::path& file,
                                           const VideoSettings& settings, std::string& error);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // One picture (picture_width x picture_height pixels), `stride` bytes a row, shown for
    // 1/fps s.
    Status add_frame(const std::uint8_t* pixels, int stride);
    // Interleaved samples in [-1, 1], following those given before.
    Status add_audio(std::span<const float> samples);
    // Cues for the subtitle track, in order of start; each is written when the pictures reach
    // its start, so a cue must not start before the pictures already added.
    Status add_subtitles(const std::vector<SubtitleCue>& cues);
    // Drains the encoders, closes the file and gives it its name. Nothing may be added after.
    Status finish();

    std::int64_t frames() const;
    std::int64_t bytes() const;  // written, once finished
    const std::string& video_encoder() const;
    const std::string& audio_encoder() const;

  private:
    struct State;
    explicit VideoFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace lirik::video
