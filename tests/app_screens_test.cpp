// The app's screens against its kind registry.
#include <gtest/gtest.h>

#include "app/assembly.h"
#include "app/screens.h"

namespace lirik {
namespace {

TEST(Screens, place_only_kinds_that_the_app_registers) {
    const KindRegistry kinds = app::make_kind_registry();
    app::ScreenOptions options;
    // The option is on so that the check covers the screens as they are made with the overlay.
    options.debug_overlay = true;
    for (const ScreenDef& screen : app::make_screens(options))
        for (const Placement& placed : screen.placed)
            EXPECT_TRUE(kinds.knows(placed.kind)) << screen.name << ": " << placed.kind.to_string();
    // A button slot absent from the registry fails here even if no screen above places it.
    for (int slot = 1; slot <= 30; ++slot)
        EXPECT_TRUE(kinds.knows(KindName{"song_button", slot})) << slot;
}

}  // namespace
}  // namespace lirik
