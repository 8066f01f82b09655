// lyricpack export: one song's lyric timings in a format other programs read.
#pragma once

#include <string_view>
#include <vector>

namespace lyricpack {

// The arguments after "export"; the exit status (0, 1 a write failed, 2 usage, 3 pack refused).
int run_export(const std::vector<std::string_view>& args);

void print_export_usage();

}  // namespace lyricpack
