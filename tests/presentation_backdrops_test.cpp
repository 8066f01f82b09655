#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "core/screens.h"
#include "platform/headless/simulator.h"
#include "platform/house_ads/house_ads.h"
#include "presentation/backdrop.h"
#include "presentation/register.h"
#include "presentation/title_overlay.h"
#include "runtime/context.h"
#include "support/packs.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

ScreenDef screen(std::string name, std::vector<Placement> placed, Size area = {850, 500}) {
    ScreenDef s;
    s.name = std::move(name);
    s.area = area;
    s.placed = std::move(placed);
    return s;
}

std::set<std::string> backdrop_kinds() {
    std::set<std::string> kinds;
    for (const auto& b : presentation::k_backdrop_kinds)
        kinds.emplace(b.kind);
    return kinds;
}

// Starts a screen holding only the picker `n` times and returns which backdrop each start made.
std::vector<std::string> picks(int n) {
    TestWorld t;
    presentation::register_kinds(t.kinds);
    t.start({screen("list", {placed("back_ground")})});
    const std::set<std::string> kinds = backdrop_kinds();
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        t.world->enter_screen("list");
        std::vector<std::string> made;
        for (const auto& e : t.world->entities())
            if (kinds.contains(e->kind())) made.push_back(e->kind());
        EXPECT_EQ(made.size(), 1u) << "start " << i;
        if (!made.empty()) out.push_back(made.front());
    }
    return out;
}

std::vector<const ImageOp*> images(const FrameDrawing& drawing) {
    std::vector<const ImageOp*> out;
    for (const DrawOp& op : drawing.ops)
        if (const auto* image = std::get_if<ImageOp>(&op.what)) out.push_back(image);
    return out;
}

// The first image the kind drew, or the first of the given image when one is named.
const ImageOp* image_by(const FrameDrawing& drawing, const std::string& kind,
                        std::string_view name = {}) {
    for (const DrawOp& op : drawing.ops)
        if (op.by == kind)
            if (const auto* image = std::get_if<ImageOp>(&op.what))
                if (name.empty() || image->image == name) return image;
    return nullptr;
}

// The frame of the header band that belongs to the backdrop kind.
int band_frame_of(const std::string& backdrop) {
    for (std::size_t i = 0; i < presentation::k_backdrop_kinds.size(); ++i)
        if (presentation::k_backdrop_kinds[i].kind == backdrop) return static_cast<int>(i);
    return -1;
}

TEST(BackdropPicker, brings_up_each_of_the_seven_backdrops_with_the_same_chance) {
    constexpr int k_picks = 14000;
    const std::vector<std::string> got = picks(k_picks);
    std::map<std::string, int> counts;
    for (const std::string& kind : got)
        ++counts[kind];
    ASSERT_EQ(counts.size(), 7u);

    // Chi-square over seven equally likely outcomes; a fair pick stays under the 0.1% bound of
    // six degrees of freedom.
    const double expected = k_picks / 7.0;
    double chi_square = 0;
    for (const auto& [kind, count] : counts)
        chi_square += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chi_square, 22.46);
}

TEST(BackdropPicker, two_creations_pick_independently_and_may_pick_the_same_backdrop) {
    const std::vector<std::string> got = picks(7000);
    int repeats = 0;
    for (std::size_t i = 1; i < got.size(); ++i)
        if (got[i] == got[i - 1]) ++repeats;
    // Independent picks repeat the previous one about once in seven.
    EXPECT_GT(repeats, 850);
    EXPECT_LT(repeats, 1150);
}

// The page draws the first pick itself and fetches the backdrop it shows with the pack: its list
// of the backdrops must be the picker's candidates in the picker's order.
TEST(BackdropPicker, the_page_lists_its_backdrops_in_the_pickers_order) {
    const std::filesystem::path build =
        std::string(LIRIK_TEST_SOURCE_DIR) + "/../app/web/CMakeLists.txt";
    std::ifstream in(build);
    ASSERT_TRUE(in) << build;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::smatch found;
    ASSERT_TRUE(
        std::regex_search(text, found, std::regex(R"(set\(LIRIK_WEB_LIST_BACKDROPS([^)]*)\))")))
        << build << ": no LIRIK_WEB_LIST_BACKDROPS";
    std::istringstream names(found[1].str());
    std::vector<std::string> listed{std::istream_iterator<std::string>(names), {}};
    std::vector<std::string> candidates;
    for (const presentation::BackdropKind& kind : presentation::k_backdrop_kinds)
        candidates.emplace_back(kind.image);
    EXPECT_EQ(listed, candidates) << build;
}

TEST(BackdropPicker, creates_its_backdrop_at_the_origin_behind_everything) {
    TestWorld t;
    presentation::register_kinds(t.kinds);
    t.start({screen("list", {placed("back_ground")})});
    const auto& entities = t.world->entities();
    ASSERT_EQ(entities.size(), 2u);
    const Entity& made = *entities[1];
    EXPECT_TRUE(backdrop_kinds().contains(made.kind()));
    EXPECT_EQ(made.x, 0);
    EXPECT_EQ(made.y, 0);
    EXPECT_GT(made.depth, 10) << "text draws at depths 0 to 10";
}

struct Offset {
    std::string kind;
    std::string image;
    double x, y;
};

std::vector<Offset> every_drawer() {
    std::vector<Offset> table{{"draw_back", "background0", 0, 0},
                              {"object72", "sprite4", 431, 38},
                              {"object91", "sprite8", 0, 250}};
    for (const auto& b : presentation::k_backdrop_kinds)
        table.push_back({std::string(b.kind), std::string(b.image), 0, 0});
    return table;
}

TEST(ViewDrawers, draw_their_images_at_their_plain_offsets_with_the_view_at_the_origin) {
    TestWorld t;
    presentation::register_kinds(t.kinds);
    std::vector<Placement> placements;
    // Placed away from where they draw: the draw handler alone decides the position.
    for (const Offset& o : every_drawer())
        placements.push_back(placed(o.kind, 123, 456));
    t.start({screen("only", placements)});
    t.frame();
    const FrameDrawing& drawing = t.world->last_drawing();
    for (const Offset& o : every_drawer()) {
        const ImageOp* op = image_by(drawing, o.kind, o.image);
        ASSERT_NE(op, nullptr) << o.kind;
        EXPECT_EQ(op->frame, 0) << o.kind;
        EXPECT_EQ(op->x, o.x) << o.kind;
        EXPECT_EQ(op->y, o.y) << o.kind;
    }
}

TEST(ViewDrawers, keep_their_place_on_the_display_while_the_list_is_dragged_and_rows_move_past) {
    TestWorld t;
    presentation::register_kinds(t.kinds);
    // A row drawn in screen coordinates, and a drag that moves the view in the step phase, as
    // the list's scroller does; the drag goes down, then back up past the start.
    t.add_kind("row", [](Probe& p) {
        p.depth = 5;
        p.draw = [](Probe&, Context& c) { c.draw_text(50, 466, "row five"); };
    });
    const std::vector<double> view_tops{0, 40, 130, 131, 60, 0, 300};
    t.add_kind("drag", [&](Probe& p) {
        p.step = [&](Probe&, Context& c) {
            c.view().y = view_tops.at(static_cast<std::size_t>(c.frame() - 1));
        };
    });
    t.start({screen("room_menu",
                    {placed("back_ground"), placed("object72"), placed("object91"), placed("row"),
                     placed("drag")},
                    {850, 2180})});

    const std::map<std::string, std::pair<double, double>> offsets{{"object72", {431, 38}},
                                                                   {"object91", {0, 250}}};
    for (double top : view_tops) {
        t.frame();
        const FrameDrawing& drawing = t.world->last_drawing();
        ASSERT_EQ(drawing.view.y, top);
        for (const DrawOp& op : drawing.ops) {
            if (const auto* image = std::get_if<ImageOp>(&op.what)) {
                const auto it = offsets.find(op.by);
                auto [dx, dy] = it == offsets.end() ? std::pair{0.0, 0.0} : it->second;
                if (image->image == presentation::k_header_band_image) dx = dy = 0;
                EXPECT_EQ(image->x - drawing.view.x, dx) << op.by << " at view top " << top;
                EXPECT_EQ(image->y - drawing.view.y, dy) << op.by << " at view top " << top;
            } else {
                const auto& text = std::get<TextOp>(op.what);
                EXPECT_EQ(text.y, 466) << "rows stay in screen coordinates";
            }
        }
    }
}

// The header stands in front of the rows, so a dragged list runs under the title plate and fades
// into the band of its own backdrop; the row highlight goes under it too.
TEST(ListHeader, draws_its_band_and_plate_in_front_of_the_rows_and_the_edge_decoration_last) {
    TestWorld t;
    presentation::register_kinds(t.kinds);
    t.add_kind("row", [](Probe& p) {
        p.depth = 0;
        p.draw = [](Probe&, Context& c) { c.draw_text(50, 100, "a row under the header"); };
    });
    t.add_kind("highlight", [](Probe& p) {
        p.depth = 10;
        p.draw = [](Probe&, Context& c) { c.draw_image("sprite0", 1, 0, 80); };
    });
    t.start({screen("room_menu",
                    {placed("back_ground"), placed("object72"), placed("object91"),
                     placed("highlight"), placed("row")},
                    {850, 2180})});
    t.frame();
    const FrameDrawing& drawing = t.world->last_drawing();
    std::vector<std::string> order;
    for (const DrawOp& op : drawing.ops) {
        const auto* image = std::get_if<ImageOp>(&op.what);
        order.push_back(backdrop_kinds().contains(op.by)
                            ? "backdrop"
                            : op.by + ":" + (image ? image->image : "text"));
    }
    const std::vector<std::string> want{
        "backdrop",         "highlight:sprite0",
        "row:text",         "object72:" + std::string(presentation::k_header_band_image),
        "object72:sprite4", "object91:sprite8"};
    EXPECT_EQ(order, want);

    const ImageOp* band = image_by(drawing, "object72", presentation::k_header_band_image);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->frame, band_frame_of(drawing.ops.front().by))
        << "the band is the top of the backdrop on the screen";
}

TEST(ListHeader, follows_each_picked_backdrop_with_its_own_band) {
    TestWorld t;
    presentation::register_kinds(t.kinds);
    t.start({screen("room_menu", {placed("back_ground"), placed("object72")}, {850, 2180})});
    std::set<int> frames;
    for (int start = 0; start < 60; ++start) {
        t.world->enter_screen("room_menu");
        t.frame();
        const FrameDrawing& drawing = t.world->last_drawing();
        const ImageOp* band = image_by(drawing, "object72", presentation::k_header_band_image);
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->frame, band_frame_of(drawing.ops.front().by));
        frames.insert(band->frame);
    }
    EXPECT_EQ(frames.size(), presentation::k_backdrop_kinds.size());
}

TEST(ListHeader, draws_the_plate_alone_on_a_screen_without_a_list_backdrop) {
    TestWorld t;
    presentation::register_kinds(t.kinds);
    t.start({screen("only", {placed("draw_back"), placed("object72")})});
    t.frame();
    const auto all = images(t.world->last_drawing());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->image, "background0");
    EXPECT_EQ(all[1]->image, "sprite4");
}

TEST(App, shows_a_picked_backdrop_and_both_overlays_on_the_list_and_background0_on_the_player) {
    const content::Pack pack = minimal_pack();
    std::string error;
    auto sim = headless::Simulator::create(pack, {}, error);
    ASSERT_TRUE(sim) << error;
    sim->run_frames(2);
    ASSERT_EQ(sim->world().screen_name(), "room_menu");
    const FrameDrawing& list = sim->world().last_drawing();
    const auto list_images = images(list);
    ASSERT_GE(list_images.size(), 3u);
    EXPECT_TRUE(backdrop_kinds().contains(list.ops[0].by));
    ASSERT_NE(image_by(list, "object72", "sprite4"), nullptr);
    EXPECT_EQ(image_by(list, "object72", "sprite4")->x, list.view.x + 431);
    ASSERT_NE(image_by(list, "object91"), nullptr);
    EXPECT_EQ(image_by(list, "object91")->y, list.view.y + 250);

    sim->open_player(1);
    sim->step();
    const FrameDrawing& player = sim->world().last_drawing();
    const ImageOp* back = image_by(player, "draw_back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->image, "background0");
    EXPECT_EQ(back->x, player.view.x);
    EXPECT_EQ(back->y, player.view.y);
    EXPECT_EQ(player.ops.front().by, "draw_back") << "the player's backdrop is drawn first";
}

TEST(App, the_shipped_pack_holds_every_image_the_backdrops_overlays_and_house_ads_draw) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    const content::Pack& pack = *shipped_pack().pack;
    struct Expect {
        std::string image;
        int w, h;
    };
    std::vector<Expect> table{{"background0", 850, 500},
                              {"sprite4", 0, 0},
                              {"sprite8", 0, 0},
                              {std::string(house_ads::HouseAds::k_banner_image), 320, 50},
                              {std::string(house_ads::HouseAds::k_interstitial_image), 850, 500}};
    for (const auto& b : presentation::k_backdrop_kinds)
        table.push_back({std::string(b.image), 850, 500});
    for (const Expect& e : table) {
        const content::ImageDef* image = pack.image(e.image);
        ASSERT_NE(image, nullptr) << e.image;
        if (e.w == 0) continue;
        EXPECT_EQ(image->frame_width, e.w) << e.image;
        EXPECT_EQ(image->height, e.h) << e.image;
    }

    // The header band: a frame for every backdrop the picker can choose, and clear above the
    // first row with the list at its top, so the band never hides a row that is not scrolled.
    const content::ImageDef* band = pack.image(presentation::k_header_band_image);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->frames, static_cast<int>(presentation::k_backdrop_kinds.size()));
    EXPECT_EQ(band->frame_width, 850);
    EXPECT_EQ(band->height, presentation::k_header_band_height);
    EXPECT_LE(presentation::k_header_band_height, *catalogue::slot_info(1).row_y);
}

// What looks tappable is tappable: the band hides the rows (every pixel opaque) exactly down
// to the line where rows start taking taps, and lets them show through from there on.
TEST(App, the_header_band_is_opaque_exactly_where_the_rows_take_no_tap) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    const content::ImageDef* band = shipped_pack().pack->image(presentation::k_header_band_image);
    ASSERT_NE(band, nullptr);
    SDL_Surface* loaded = IMG_Load(band->file.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(image, nullptr);
    // The most transparent pixel of each row, over every frame.
    std::vector<int> least_alpha;
    for (int y = 0; y < image->h; ++y) {
        const auto* row = static_cast<const Uint8*>(image->pixels) + y * image->pitch;
        int least = 255;
        for (int x = 0; x < image->w; ++x)
            least = std::min<int>(least, row[4 * x + 3]);
        least_alpha.push_back(least);
    }
    SDL_FreeSurface(image);
    const int edge = static_cast<int>(core::k_list_header_height);
    ASSERT_LT(edge, static_cast<int>(least_alpha.size()));
    for (int y = 0; y < edge; ++y)
        EXPECT_EQ(least_alpha[static_cast<std::size_t>(y)], 255) << "row " << y << " shows a row";
    // Below the edge the rows show through at once: within a couple of lines the band is no
    // longer opaque, and it is clear at its last line.
    EXPECT_LT(least_alpha[static_cast<std::size_t>(edge) + 2], 255);
    EXPECT_LT(least_alpha.back(), 8);
}

}  // namespace
}  // namespace lirik::testing
