// Word cursor: a small marker above the sung word, placed every frame at the last word cue the
// clock has passed.
#pragma once

#include "runtime/entity.h"

namespace lirik::pointers {

class WordCursor final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object100";
    void on_create(Context& ctx) override;
    void on_step(Context& ctx) override;
};

}  // namespace lirik::pointers
