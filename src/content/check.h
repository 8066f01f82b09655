// Checks a loaded pack against every count, range and fixed value that the catalogue's
// tables promise about the content.
#pragma once

#include <vector>

#include "content/pack.h"

namespace lirik::content {

// Each failure names the file and, where an entry is at fault, its line.
std::vector<LoadError> check_pack(const Pack& pack);

}  // namespace lirik::content
