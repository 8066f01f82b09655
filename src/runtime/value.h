// Every value of the system is a 64-bit real; these helpers give equality and truth their meaning.
#pragma once

#include <cmath>

namespace lirik {

// Far below the clock's advance per frame (2 x 0.01667 s) and below a ten-thousandth of a second,
// so a clock value that meets a cue time exactly counts as equal, never as past it.
inline constexpr double k_epsilon = 1e-6;

inline bool eq(double a, double b) {
    return std::fabs(a - b) < k_epsilon;
}
inline bool gt(double a, double b) {
    return a - b >= k_epsilon;
}  // strictly greater
inline bool lt(double a, double b) {
    return b - a >= k_epsilon;
}  // strictly less
inline bool truthy(double v) {
    return v > 0.5;
}

}  // namespace lirik
