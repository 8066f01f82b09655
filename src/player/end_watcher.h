// End watcher and audio follower: starts the return to the list once no listed track plays, and
// pauses or resumes all audio to follow the pause state.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class EndWatcher final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object74";
    void on_step(Context& ctx) override;
};

}  // namespace lirik::player
