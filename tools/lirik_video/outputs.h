// What lirik-video writes besides the pictures: the song's subtitles (the track inside the file
// and a sidecar file, both from the lyric export), the sound's loudness, and the checks on OUT
// made before any work starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lirik_video/film.h"
#include "platform/video/video_file.h"
#include "timings/formats.h"
#include "timings/timed_lyrics.h"

namespace lirik::film {

// The settings every film gets: 48 kHz stereo, x264 tuned for flat drawn pictures, a keyframe
// every k_keyframe_seconds.
inline constexpr int k_output_rate = 48000;
inline constexpr int k_output_channels = 2;
inline constexpr int k_keyframe_seconds = 2;
// --size 1080p: the file's picture.
inline constexpr int k_full_hd_width = 1920, k_full_hd_height = 1080;
// Loudness for upload: -14 LUFS integrated, true peaks at most -1 dBTP.
inline constexpr double k_target_loudness = -14;
inline constexpr double k_peak_ceiling = -1;

// What the file is made of, for this film: its picture (1920 x 1080 round a film 1080 high),
// the sound at 48 kHz in stereo through `audio_filter`, the keyframes, the tuning.
video::VideoSettings film_settings(const Film& film, const FilmOptions& options);

// Why OUT cannot be written, checked before the film is made; none when it can. "-" is standard
// output, for which the container must be named and which must not be a terminal.
std::optional<std::string> refuse_out(const std::string& out,
                                      const std::optional<video::Container>& container, bool force);

// The sidecar's format from its name (.srt, .vtt, .lrc, .ass); none for any other.
std::optional<timings::Format> sidecar_format(const std::filesystem::path& file);

// One cue a drawn line, on the film's clock.
std::vector<video::SubtitleCue> subtitle_cues(const timings::TimedLyrics& lyrics);

// "4:05.3" and "7.1 MB" for the line that says what was written.
std::string length_text(double seconds);
std::string size_text(std::int64_t bytes);

}  // namespace lirik::film
