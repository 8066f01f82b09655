// The seven list backdrops the picker chooses from: one kind per image, all drawn alike.
#pragma once

#include <array>
#include <string_view>

#include "presentation/view_drawer.h"

namespace lirik::presentation {

struct BackdropKind {
    std::string_view kind;
    std::string_view image;
};

inline constexpr std::array<BackdropKind, 7> k_backdrop_kinds{{
    {"object82", "background1"},
    {"object92", "background8"},
    {"object94", "background13"},
    {"object95", "background14"},
    {"object96", "background15"},
    {"object97", "background16"},
    {"object98", "background17"},
}};

// backdrop layer: draws its backdrop image over the whole view
class Backdrop final : public ViewDrawer {
  public:
    explicit Backdrop(std::string_view image_name);
};

}  // namespace lirik::presentation
