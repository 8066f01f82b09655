// Return to the list a third of a second after the song has ended.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class ReturnAtEnd final : public Entity {
  public:
    static constexpr std::string_view kind_name = "kembali_kemenu";
    void on_create(Context& ctx) override;
    void on_timer(Context& ctx, int timer) override;

    static constexpr int k_delay = 10;  // frames
};

}  // namespace lirik::player
