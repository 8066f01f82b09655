// Song button: the touch target of one slot's row; a tap on it opens the player with that slot
// chosen. One kind for all thirty slots, its variation read from the catalogue.
#pragma once

#include "catalogue/catalogue.h"
#include "runtime/entity.h"
#include "runtime/layout.h"

namespace lirik::list {

inline constexpr double k_button_nudge = 2;  // units up at creation
inline constexpr double k_tap_travel = 12;   // farther than this from the press is a drag
inline constexpr double k_list_width = k_layout_width;
inline constexpr double k_band_above_row = 27;  // the touch band starts this far above the row
inline constexpr double k_row_pitch = 78;
inline constexpr int k_button_depth = 10;  // behind the rows' text

class SongButton final : public Entity {
  public:
    static constexpr std::string_view kind_name = "song_button";
    explicit SongButton(int slot);

    void on_create(Context& ctx) override;
    void on_touch_release(Context& ctx) override;
    void on_draw(Context& ctx) override;

  private:
    bool takes_touch(Context& ctx) const;

    const catalogue::SlotInfo& m_info;
};

}  // namespace lirik::list
