// The app's shared state as its kinds reach it from a handler: the globals and the content pack.
#pragma once

#include "content/pack.h"
#include "core/globals.h"
#include "runtime/context.h"

namespace lirik::core {

// The one SharedState of the app's world; the app assembly makes it, so a handler's context
// always carries this type.
struct State final : SharedState {
    explicit State(const content::Pack& pack_) : pack(pack_) {}

    Globals globals;
    const content::Pack& pack;
};

inline State& state(Context& ctx) {
    return static_cast<State&>(ctx.shared());
}
inline Globals& globals(Context& ctx) {
    return state(ctx).globals;
}
inline const content::Pack& pack(Context& ctx) {
    return state(ctx).pack;
}

}  // namespace lirik::core
