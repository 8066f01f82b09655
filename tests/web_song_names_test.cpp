// The song's names for a phone's lock screen, read off the shipped list rows: a singer where the
// row names one, and the title alone where it does not (rows 19 and 21 to 25).
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "platform/web/aloud/song_names.h"
#include "support/packs.h"

namespace lirik::web {
namespace {

TEST(SongNames, every_listed_row_gives_a_title_and_the_singer_where_it_names_one) {
    ASSERT_TRUE(testing::shipped_pack().pack) << testing::load_errors(testing::shipped_pack());
    const content::Pack& pack = *testing::shipped_pack().pack;
    const SongNames first = song_names(pack.slot(1).row);
    EXPECT_EQ(first.title, "Payung Kuning");
    EXPECT_EQ(first.singer, "Rani Kusumawati");
    for (int slot = 1; slot <= catalogue::k_last_listed_slot; ++slot) {
        const SongNames names = song_names(pack.slot(slot).row);
        const bool no_singer = slot == 19 || slot >= 21;
        EXPECT_FALSE(names.title.empty()) << slot;
        EXPECT_EQ(names.singer.empty(), no_singer) << slot;
        EXPECT_EQ(names.title.find(" - "), std::string::npos) << slot;
    }
}

}  // namespace
}  // namespace lirik::web
