// Lyric sheet of one listed slot: plays the slot's track once and draws its lyric block.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class LyricSheet final : public Entity {
  public:
    static constexpr std::string_view kind_name = "lyric_sheet";
    explicit LyricSheet(int slot) : m_slot(slot) {}

    void on_create(Context& ctx) override;
    void on_draw(Context& ctx) override;

  private:
    int m_slot;
};

// Where a layout group's block stands: the top of its first line and its line pitch.
struct SheetLayout {
    double top;
    double pitch;
};

inline constexpr double k_sheet_wrap = 845;
SheetLayout sheet_layout(int slot);

}  // namespace lirik::player
