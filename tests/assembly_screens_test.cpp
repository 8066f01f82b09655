// The screens the assembly makes against the kinds it registers.
#include <gtest/gtest.h>

#include "assembly/assembly.h"
#include "assembly/screens.h"

namespace lirik {
namespace {

TEST(Screens, place_only_kinds_that_the_app_registers) {
    const KindRegistry kinds = assembly::make_kind_registry();
    assembly::ScreenOptions options;
    // Set before the screens are made, so the loop below sees the placements of that variant.
    options.debug_overlay = true;
    for (const ScreenDef& screen : assembly::make_screens(options))
        for (const Placement& placed : screen.placed)
            EXPECT_TRUE(kinds.knows(placed.kind)) << screen.name << ": " << placed.kind.to_string();
    // Asks for each button by kind name and slot, so the check does not depend on a screen placing
    // it.
    for (int slot = 1; slot <= 30; ++slot)
        EXPECT_TRUE(kinds.knows(KindName{"song_button", slot})) << slot;
}

}  // namespace
}  // namespace lirik
