// The two advertising unit identifiers. They are build settings, checked when the build is
// configured; this is the one place the code reads them.
#pragma once

#include <string_view>

namespace lirik::presentation {

inline constexpr std::string_view k_interstitial_unit = LIRIK_INTERSTITIAL_UNIT;
inline constexpr std::string_view k_banner_unit = LIRIK_BANNER_UNIT;

// The service's own number for the banner format the app asks for.
inline constexpr int k_banner_format = 1;

}  // namespace lirik::presentation
