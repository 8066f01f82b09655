// List drawer: draws the 25 rows, offers an interstitial on every entry and ends the app on Back.
#pragma once

#include "runtime/entity.h"

namespace lirik::list {

inline constexpr double k_row_x = 50;

class ListDrawer final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object30";
    ListDrawer() { depth = 0; }

    void on_create(Context& ctx) override;
    void on_draw(Context& ctx) override;
    void on_key_release(Context& ctx, int key) override;
};

}  // namespace lirik::list
