// What the catalogue derives from its table: the track numbers of the listed slots.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue.h"

namespace lirik {
namespace {

TEST(Catalogue, numbers_the_tracks_of_slots_1_to_25_as_0_to_24_and_shares_sound27) {
    EXPECT_EQ(catalogue::listed_track(0), "sound10");
    EXPECT_EQ(catalogue::listed_track(17), "sound27");
    EXPECT_EQ(catalogue::listed_track(18), "sound30");
    EXPECT_EQ(catalogue::listed_track(24), "sound36");
    EXPECT_EQ(catalogue::slot_info(26).track, catalogue::slot_info(18).track);
    const auto made =
        std::count_if(catalogue::k_catalogue.begin(), catalogue::k_catalogue.end(),
                      [](const catalogue::SlotInfo& s) { return s.made_by_list_code; });
    EXPECT_EQ(made, 24);
}

}  // namespace
}  // namespace lirik
