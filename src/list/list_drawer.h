// List drawer: draws the 25 rows, offers an interstitial on every entry and ends the app on Back.
#pragma once

#include "content/pack.h"
#include "runtime/drawing.h"
#include "runtime/entity.h"
#include "runtime/text_layout.h"

namespace lirik::list {

inline constexpr double k_row_x = 50;

// What the list draws a listed slot's row with: its state, and its text where it stands. A start
// in parts measures the rows ahead with these, so the first list frame finds them measured.
void set_row_state(DrawState& state);
TextBlock row_block(const content::Pack& pack, int slot);

class ListDrawer final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object30";
    ListDrawer() { depth = 0; }

    void on_create(Context& ctx) override;
    void on_draw(Context& ctx) override;
    void on_key_release(Context& ctx, int key) override;
};

}  // namespace lirik::list
