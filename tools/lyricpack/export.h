// lyricpack export: one song's lyric timings in a format other programs read.
#pragma once

namespace lyricpack {

// The usage form after "lyricpack".
inline constexpr const char* k_export_form =
    "export SLOT [--format lrc|elrc|srt|vtt|ass] [--out FILE] [--content DIR]";

// The whole command line, argv[1] being "export"; the exit status (0, 1 a write failed, 2 usage,
// 3 pack refused).
int run_export(int argc, char** argv);

}  // namespace lyricpack
