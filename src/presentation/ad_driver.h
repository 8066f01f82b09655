// advertising driver: starts the service, keeps an interstitial loading on phones and acts on
// the service's load records
#pragma once

#include "runtime/entity.h"

namespace lirik::presentation {

class AdDriver final : public Entity {
  public:
    static constexpr std::string_view kind_name = "ads_interestial";
    void on_create(Context& ctx) override;
    void on_step(Context& ctx) override;
    void on_ad_event(Context& ctx, const AdRecord& record) override;
};

}  // namespace lirik::presentation
