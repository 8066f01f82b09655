// The pack as a program that runs it takes it: loaded, then checked, so that nothing runs a pack
// the checker refuses; and the one way a program says that it will not use a pack.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "content/pack.h"

namespace lirik::content {

// The loaded pack checked: one the checker refuses comes back like one that did not load, with
// the checker's errors.
LoadResult checked(LoadResult loaded);
// load_pack, then checked.
LoadResult load_checked(const std::filesystem::path& dir, const TrackProbe& tracks);

// Each error on a line of its own, then "PROGRAM: the content pack at DIR is not valid", and
// `hint` after it on that line.
std::string refusal(std::string_view program, const std::filesystem::path& dir,
                    const std::vector<LoadError>& errors, std::string_view hint = {});

}  // namespace lirik::content
