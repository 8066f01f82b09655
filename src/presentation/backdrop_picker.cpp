#include "presentation/backdrop_picker.h"

#include <string>

#include "presentation/backdrop.h"
#include "runtime/context.h"

namespace lirik::presentation {

// Each creation is a fresh pick, so the same backdrop may come twice in a row.
void BackdropPicker::on_create(Context& ctx) {
    const int pick = ctx.random().below(static_cast<int>(k_backdrop_kinds.size()));
    const BackdropKind& chosen = k_backdrop_kinds.at(static_cast<std::size_t>(pick));
    ctx.create(KindName{std::string(chosen.kind), std::nullopt}, 0, 0);
}

}  // namespace lirik::presentation
