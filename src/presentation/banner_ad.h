// banner: adds the banner advertisement at the display's top-left corner
#pragma once

#include "runtime/entity.h"

namespace lirik::presentation {

class BannerAd final : public Entity {
  public:
    static constexpr std::string_view kind_name = "ads_baner";
    void on_create(Context& ctx) override;
};

}  // namespace lirik::presentation
