// The app put together: every kind registered, the three screens, the shared state and the world
// over the services a backend provides. The desktop app and the simulator both run this one.
#pragma once

#include "assembly/screens.h"
#include "content/pack.h"
#include "core/state.h"
#include "runtime/kinds.h"
#include "runtime/world.h"

namespace lirik::assembly {

// Every kind of every subsystem.
KindRegistry make_kind_registry();

class Assembly {
  public:
    // The world is made but not started; start() enters the boot screen.
    Assembly(Services services, const content::Pack& pack, const ScreenOptions& options = {});
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    void start() { m_world.start(); }

    World& world() { return m_world; }
    const World& world() const { return m_world; }
    core::Globals& globals() { return m_state.globals; }
    const core::Globals& globals() const { return m_state.globals; }
    const content::Pack& pack() const { return m_state.pack; }
    const KindRegistry& kinds() const { return m_kinds; }

  private:
    KindRegistry m_kinds;
    core::State m_state;
    World m_world;
};

}  // namespace lirik::assembly
