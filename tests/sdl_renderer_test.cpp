// The renderer on a surface: where images and text land, what it rasterises and when it paints.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/fonts/ttf_metrics.h"
#include "platform/house_ads/house_ads.h"
#include "platform/sdl/input.h"
#include "platform/sdl/pack_places.h"
#include "platform/sdl/shell.h"
#include "platform/sdl/startup_errors.h"
#include "platform/sdl/surface_target.h"
#include "support/packs.h"
#include "support/temp_dir.h"

namespace lirik {
namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

Rgb pixel(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return {r, g, b};
}

// A pack with the two fonts and "dot": two 4 x 4 frames, red then blue, origin at (2, 2).
class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Rect left{0, 0, 4, 4}, right{4, 0, 4, 4};
        SDL_FillRect(img, &left, SDL_MapRGBA(img->format, 255, 0, 0, 255));
        SDL_FillRect(img, &right, SDL_MapRGBA(img->format, 0, 0, 255, 255));
        IMG_SavePNG(img, (dir.path() / "dot.png").string().c_str());
        SDL_FreeSurface(img);
        pack = testing::minimal_pack();
        pack.images.push_back({"dot", dir.path() / "dot.png", 2, 4, 4, 2, 2, 0, folder()});
        std::string error;
        fonts = fonts::TtfFonts::open(pack.fonts, error);
        ASSERT_TRUE(fonts) << error;
        target = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
        ASSERT_TRUE(target) << error;
    }

    FrameDrawing frame_with(std::vector<DrawOp> ops, View view = {}) {
        FrameDrawing f;
        f.view = view;
        f.clear_colour = 0x000000;
        f.ops = std::move(ops);
        return f;
    }
    // "backdrop": an opaque 850 x 500 image, a gradient down its rows, added to the pack.
    void add_backdrop() {
        SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, 850, 500, 24, SDL_PIXELFORMAT_RGB24);
        for (int y = 0; y < 500; ++y) {
            SDL_Rect row{0, y, 850, 1};
            SDL_FillRect(img, &row, SDL_MapRGB(img->format, y % 256, 40, 200 - y % 200));
        }
        IMG_SavePNG(img, (dir.path() / "backdrop.png").string().c_str());
        SDL_FreeSurface(img);
        pack.images.push_back(
            {"backdrop", dir.path() / "backdrop.png", 1, 850, 500, 0, 0, 0, folder()});
    }
    static DrawOp text(std::string s, double left, double y, std::string font = "font0") {
        TextOp t;
        t.text = std::move(s);
        t.x = t.left = left;
        t.y = y;
        t.font = std::move(font);
        t.colour = k_white;
        return DrawOp{t, "probe"};
    }

    testing::TempDir dir;  // first, so it goes last
    // The folder the pack's images must resolve inside, as a loaded pack holds it.
    std::filesystem::path folder() const { return std::filesystem::canonical(dir.path()); }
    content::Pack pack;
    std::unique_ptr<fonts::TtfFonts> fonts;
    std::unique_ptr<sdl::SurfaceTarget> target;
};

TEST_F(RendererTest, draws_the_asked_frame_of_a_sprite_at_its_origin_less_the_view) {
    target->paint(frame_with({DrawOp{ImageOp{"dot", 1, 110, 220}, "probe"}}, View{100, 200}));
    SDL_Surface* s = target->surface();
    // (110, 220) less the origin (2, 2) less the view (100, 200): the frame's corner at (8, 18).
    const Rgb inside = pixel(s, 9, 19);
    EXPECT_EQ(inside.b, 255);
    EXPECT_EQ(inside.r, 0);
    EXPECT_EQ(pixel(s, 7, 19).b, 0);
    EXPECT_EQ(pixel(s, 12, 19).b, 0);

    target->paint(frame_with({DrawOp{ImageOp{"dot", 0, 110, 220}, "probe"}}, View{100, 200}));
    EXPECT_EQ(pixel(s, 9, 19).r, 255);
}

TEST_F(RendererTest, draws_a_line_of_text_with_its_left_edge_and_top_at_the_op_less_the_view) {
    target->paint(frame_with({text("Waktu", 300, 250)}, View{200, 100}));
    SDL_Surface* s = target->surface();
    int min_x = 850, min_y = 500, max_y = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 850; ++x)
            if (pixel(s, x, y).r > 128) {
                min_x = std::min(min_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
    EXPECT_GE(min_x, 100);
    EXPECT_LE(min_x, 104);
    EXPECT_GE(min_y, 150);
    EXPECT_LE(max_y, 150 + fonts->line_height("font0"));
}

// Without an audio device the desktop says so in the window: a line of its own at the bottom
// left, over whatever the app drew, and not in the app's own draw list.
TEST_F(RendererTest, the_no_sound_notice_stands_dark_at_the_bottom_left_over_the_frame) {
    house_ads::HouseAds ads;
    EXPECT_FALSE(sdl::overlay_of(ads).notice);
    const sdl::Overlay silent = sdl::overlay_of(ads, false);
    ASSERT_TRUE(silent.notice);
    EXPECT_EQ(*silent.notice, sdl::k_no_sound_notice);

    sdl::SdlRenderer& r = target->renderer();
    FrameDrawing white = frame_with({});
    white.clear_colour = 0xFFFFFF;
    r.set_overlay(silent);
    r.render(white);
    SDL_Surface* s = target->surface();
    int dark = 0, light = 0;
    for (int y = 455; y < 492; ++y)
        for (int x = 8; x < 200; ++x) {
            const Rgb p = pixel(s, x, y);
            if (p.r < 100) ++dark;
            if (p.r > 200) ++light;
        }
    EXPECT_GT(dark, 192 * 37 / 2) << "a dark band behind the notice";
    EXPECT_GT(light, 100) << "the notice's white letters";
    EXPECT_EQ(pixel(s, 600, 480).r, 255) << "the rest of the frame as the app drew it";
    EXPECT_EQ(pixel(s, 100, 300).r, 255);

    r.set_overlay(sdl::overlay_of(ads));
    r.flush();
    EXPECT_EQ(pixel(s, 20, 480).r, 255) << "gone with the notice";
}

TEST_F(RendererTest, a_steady_screen_is_neither_rasterised_nor_painted_again) {
    sdl::SdlRenderer& r = target->renderer();
    const FrameDrawing f = frame_with({text("one", 10, 10), text("two", 10, 60)});
    r.render(f);
    EXPECT_TRUE(r.last_presented());
    EXPECT_EQ(r.text_renders(), 2);
    r.render(f);
    EXPECT_FALSE(r.last_presented());
    EXPECT_EQ(r.frames_presented(), 1);

    // One line changes: that line alone is rasterised, and the frame is painted.
    r.render(frame_with({text("one", 10, 10), text("three", 10, 60)}));
    EXPECT_TRUE(r.last_presented());
    EXPECT_EQ(r.text_renders(), 3);
    // Back to the first frame: both lines come from the cache.
    r.render(f);
    EXPECT_EQ(r.text_renders(), 3);
    EXPECT_EQ(r.frames_presented(), 3);
}

TEST_F(RendererTest, the_text_cache_stays_within_its_bound) {
    SDL_Renderer* sdl_renderer = SDL_CreateSoftwareRenderer(target->surface());
    {
        sdl::SdlRenderer small(sdl_renderer, pack, *fonts, 4);
        for (int i = 0; i < 20; ++i)
            small.render(frame_with({text("line " + std::to_string(i), 10, 10)}));
        EXPECT_EQ(small.text_renders(), 20);
        EXPECT_LE(small.cached_texts(), 4U);
    }
    SDL_DestroyRenderer(sdl_renderer);
}

TEST_F(RendererTest, text_over_the_byte_budget_goes_but_never_a_line_the_frame_shows) {
    SDL_Renderer* sdl_renderer = SDL_CreateSoftwareRenderer(target->surface());
    {
        // A budget of one byte: only what the frame being painted shows is kept.
        sdl::SdlRenderer r(sdl_renderer, pack, *fonts, sdl::SdlRenderer::k_default_text_cache, 1);
        const auto lines = [&](double dx) {
            std::vector<DrawOp> ops;
            for (int i = 0; i < 6; ++i)
                ops.push_back(text("line " + std::to_string(i), 10 + dx, 10 + 40 * i));
            return frame_with(ops);
        };
        r.render(lines(0));
        EXPECT_EQ(r.text_renders(), 6);
        EXPECT_EQ(r.cached_texts(), 6U);
        r.render(lines(1));  // moved, so painted, from the same textures
        EXPECT_TRUE(r.last_presented());
        EXPECT_EQ(r.text_renders(), 6);
        r.render(frame_with({text("other", 10, 10)}));
        EXPECT_EQ(r.cached_texts(), 1U);
        EXPECT_GT(r.cached_text_bytes(), 0U);
    }
    SDL_DestroyRenderer(sdl_renderer);
}

TEST_F(RendererTest, the_image_cache_keeps_the_frames_images_and_a_few_recent_ones) {
    for (int i = 0; i < 8; ++i)
        pack.images.push_back(
            {"dot" + std::to_string(i), dir.path() / "dot.png", 2, 4, 4, 2, 2, 0, folder()});
    constexpr std::size_t recent = sdl::SdlRenderer::k_recent_images;
    SDL_Renderer* sdl_renderer = SDL_CreateSoftwareRenderer(target->surface());
    {
        sdl::SdlRenderer r(sdl_renderer, pack, *fonts);
        // Moving the images makes every frame a new paint.
        const auto images = [&](std::vector<int> ids, double x) {
            std::vector<DrawOp> ops;
            for (int id : ids)
                ops.push_back(DrawOp{ImageOp{"dot" + std::to_string(id), 0, x, 10}, "probe"});
            return frame_with(ops);
        };
        r.render(images({0, 1, 2, 3, 4}, 10));
        EXPECT_EQ(r.image_loads(), 5);
        EXPECT_EQ(r.cached_images(), 5U);
        r.render(images({5}, 11));
        EXPECT_EQ(r.cached_images(), 1 + recent);
        // Drawn again while held: not decoded again.
        r.render(images({5, 6}, 12));
        r.render(images({5, 6}, 13));
        EXPECT_EQ(r.image_loads(), 7);
        // Many screens in turn leave no more behind than one.
        for (int round = 0; round < 10; ++round)
            for (int i = 0; i < 8; ++i)
                r.render(images({i, (i + 1) % 8}, 20 + round * 8 + i));
        EXPECT_EQ(r.cached_images(), 2 + recent);
        // An image gone from the cache is decoded again when drawn again.
        const long loads = r.image_loads();
        r.render(images({3}, 1));
        EXPECT_EQ(r.image_loads(), loads + 1);
    }
    SDL_DestroyRenderer(sdl_renderer);
}

TEST_F(RendererTest, a_strip_keeps_only_the_frames_drawn_until_a_second_one_is_drawn) {
    // Seven 4 x 4 frames side by side, frame i of grey level 30 * i.
    SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, 28, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int i = 0; i < 7; ++i) {
        SDL_Rect cell{4 * i, 0, 4, 4};
        SDL_FillRect(img, &cell, SDL_MapRGBA(img->format, 30 * i, 30 * i, 30 * i, 255));
    }
    IMG_SavePNG(img, (dir.path() / "strip.png").string().c_str());
    SDL_FreeSurface(img);
    pack.images.push_back({"strip", dir.path() / "strip.png", 7, 4, 4, 0, 0, 0, folder()});
    sdl::SdlRenderer& r = target->renderer();
    SDL_Surface* s = target->surface();
    const auto draw = [&](int frame, double x) {
        target->paint(frame_with({DrawOp{ImageOp{"strip", frame, x, 10}, "probe"}}));
    };
    draw(3, 10);
    draw(10, 20);  // frames wrap around: 10 is frame 3 again
    EXPECT_EQ(r.image_loads(), 1);
    EXPECT_EQ(r.cached_frames(), 1U);
    EXPECT_EQ(pixel(s, 21, 11).g, 90);
    EXPECT_EQ(pixel(s, 24, 11).g, 0);  // just past the frame: the strip's next frame is not drawn
    // An animating strip is decoded once more and then holds every frame.
    draw(5, 30);
    EXPECT_EQ(r.image_loads(), 2);
    EXPECT_EQ(r.cached_frames(), 7U);
    EXPECT_EQ(pixel(s, 31, 11).g, 150);
    for (int frame = 0; frame < 7; ++frame)
        draw(frame, 40 + frame);
    EXPECT_EQ(r.image_loads(), 2);
    EXPECT_EQ(pixel(s, 47, 11).g, 180);
}

TEST_F(RendererTest, a_frame_paints_the_same_pixels_over_an_old_frame_as_on_a_blank_window) {
    // An opaque backdrop the size of the window: the fills under it are left out when it covers
    // the window, and must not be when it does not.
    add_backdrop();

    const struct {
        double x, y;
        View view;
    } cases[] = {{0, 0, {}}, {100, 50, View{100, 50}}, {5, 0, {}}, {0, -3, {}}, {0, 0, View{0, 2}}};
    for (const auto& c : cases) {
        std::string error;
        auto old_then_new =
            sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
        auto blank =
            sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
        ASSERT_TRUE(old_then_new && blank) << error;
        FrameDrawing old = frame_with({text("an old frame", 20, 20), text("more of it", 600, 470)});
        old.clear_colour = 0xFFFFFF;
        old_then_new->paint(old);
        FrameDrawing f = frame_with(
            {DrawOp{ImageOp{"backdrop", 0, c.x, c.y}, "probe"}, text("Waktu", 300, 250)}, c.view);
        f.clear_colour = 0x336699;
        old_then_new->paint(f);
        blank->paint(f);
        SDL_Surface* a = old_then_new->surface();
        SDL_Surface* b = blank->surface();
        ASSERT_EQ(a->pitch, b->pitch);
        EXPECT_EQ(std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch) * 500), 0)
            << c.x << " " << c.y;
    }
}

// A page's paints may hold its thread only so long: a frame that needs more decoding and
// rasterising than that is made over several paints, presented once whole, and then shows what it
// shows without a budget.
TEST_F(RendererTest, a_frame_over_the_budget_is_made_over_several_paints_then_presented_whole) {
    for (int i = 0; i < 3; ++i)
        pack.images.push_back(
            {"dot" + std::to_string(i), dir.path() / "dot.png", 2, 4, 4, 2, 2, 0, folder()});
    const FrameDrawing f =
        frame_with({DrawOp{ImageOp{"dot0", 0, 10, 10}, "probe"},
                    DrawOp{ImageOp{"dot1", 1, 30, 10}, "probe"}, text("one line", 50, 40),
                    text("another", 50, 90), DrawOp{ImageOp{"dot2", 0, 70, 10}, "probe"}});
    std::string error;
    auto budgeted =
        sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
    auto at_once = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
    ASSERT_TRUE(budgeted && at_once) << error;
    sdl::SdlRenderer& r = budgeted->renderer();
    // Less than anything takes: one step a paint, a line or a part of an image (its file, its
    // header, some of its rows).
    r.set_preparation_budget(1e-9);
    r.render(f);
    int paints = 1;
    long made = 0;
    while (!r.last_presented() && paints < 100) {
        EXPECT_GE(r.image_loads() + r.text_renders(), made) << paints;
        made = r.image_loads() + r.text_renders();
        r.flush();
        ++paints;
    }
    EXPECT_TRUE(r.last_presented());
    EXPECT_GT(paints, 5) << "more than one image or line in a paint";
    EXPECT_EQ(r.frames_presented(), 1);
    EXPECT_EQ(r.image_loads(), 3);
    EXPECT_EQ(r.text_renders(), 2);
    // Made over five paints, every image of the frame is still held.
    EXPECT_EQ(r.cached_images(), 3U);
    at_once->renderer().render(f);
    SDL_Surface* a = budgeted->surface();
    SDL_Surface* b = at_once->surface();
    ASSERT_EQ(a->pitch, b->pitch);
    EXPECT_EQ(std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch) * a->h), 0);
    // A frame whose images and lines are made is presented in one paint.
    r.render(frame_with({DrawOp{ImageOp{"dot0", 0, 12, 10}, "probe"}, text("another", 50, 90)}));
    EXPECT_TRUE(r.last_presented());
}

// One image can be more than a paint's budget (a phone decodes a full-screen backdrop in tens of
// milliseconds): its rows are decoded over several paints, and the frame shows it as made at once.
TEST_F(RendererTest, a_large_image_is_decoded_over_several_paints) {
    add_backdrop();
    const FrameDrawing f = frame_with({DrawOp{ImageOp{"backdrop", 0, 0, 0}, "probe"}});
    std::string error;
    auto budgeted =
        sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
    auto at_once = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
    ASSERT_TRUE(budgeted && at_once) << error;
    sdl::SdlRenderer& r = budgeted->renderer();
    r.set_preparation_budget(1e-9);
    r.render(f);
    int paints = 1;
    while (!r.last_presented() && paints < 1000) {
        r.flush();
        ++paints;
    }
    EXPECT_TRUE(r.last_presented());
    // Its file, its header, then 500 rows about 65,000 pixels a step.
    EXPECT_GE(paints, 2 + 500 / (65536 / 850));
    EXPECT_EQ(r.image_loads(), 1);
    at_once->renderer().render(f);
    SDL_Surface* a = budgeted->surface();
    SDL_Surface* b = at_once->surface();
    ASSERT_EQ(a->pitch, b->pitch);
    EXPECT_EQ(std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch) * a->h), 0);
}

// The page writes an image the list does not draw over its clear stand-in once it arrives: the
// renderer then shows the new file, not the stand-in it had decoded.
TEST_F(RendererTest, a_reloaded_image_shows_its_new_file) {
    sdl::SdlRenderer& r = target->renderer();
    const FrameDrawing f = frame_with({DrawOp{ImageOp{"dot", 0, 100, 100}, "probe"}});
    const auto red_at_the_dot = [&] {
        const SDL_Surface* s = target->surface();
        const auto* px = static_cast<const Uint32*>(s->pixels) + 99 * (s->pitch / 4) + 99;
        Uint8 red = 0, green = 0, blue = 0;
        SDL_GetRGB(*px, s->format, &red, &green, &blue);
        return red;
    };
    r.render(f);
    EXPECT_EQ(red_at_the_dot(), 255);
    SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(img, nullptr, SDL_MapRGBA(img->format, 0, 255, 0, 255));
    IMG_SavePNG(img, (dir.path() / "dot.png").string().c_str());
    SDL_FreeSurface(img);
    r.render(f);
    EXPECT_EQ(red_at_the_dot(), 255) << "held, not read again";
    r.reload_image("dot");
    r.render(f);
    EXPECT_EQ(red_at_the_dot(), 0);
    EXPECT_EQ(r.image_loads(), 2);
}

// The page fetches some images after the pack, which holds clear stand-ins of them: a frame
// that draws one is not presented (nor the stand-in decoded) until it is in, and the page is
// asked for it once, at the first frame that draws it; a frame without it shows meanwhile.
TEST_F(RendererTest, a_frame_that_draws_an_image_on_its_way_waits_for_it_and_asks_for_it_once) {
    for (const double budget : {0.0, 1e-9}) {
        SCOPED_TRACE(budget);
        std::string error;
        auto t = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
        ASSERT_TRUE(t) << error;
        sdl::SdlRenderer& r = t->renderer();
        r.set_preparation_budget(budget);
        std::vector<std::string> asked;
        r.await_images({"dot"}, [&](const std::string& name) { asked.push_back(name); });
        const FrameDrawing f =
            frame_with({DrawOp{ImageOp{"dot", 0, 100, 100}, "probe"}, text("a row", 50, 40)});
        for (int i = 0; i < 5; ++i) {
            r.render(f);
            r.flush();
        }
        EXPECT_FALSE(r.last_presented());
        EXPECT_EQ(r.frames_presented(), 0);
        EXPECT_EQ(asked, std::vector<std::string>{"dot"});
        EXPECT_EQ(r.image_loads(), 0) << "the stand-in decoded";
        // Within a budget, the rest of the frame is made meanwhile.
        EXPECT_EQ(r.text_renders(), budget > 0 ? 1 : 0);
        r.render(frame_with({text("a row", 50, 40)}));
        EXPECT_TRUE(r.last_presented()) << "a frame without it";
        r.reload_image("dot");
        EXPECT_FALSE(r.awaiting());
        r.render(f);
        for (int i = 0; i < 20 && !r.last_presented(); ++i)
            r.render(f);
        EXPECT_TRUE(r.last_presented());
        EXPECT_EQ(pixel(t->surface(), 99, 99).r, 255);
        EXPECT_EQ(asked.size(), 1u);
    }
}

// A page fetches a strip's frames as files of their own, only those it draws: each frame is
// decoded from its own file, the frame drawn waits for its file alone, and a second frame drawn
// decodes that frame's file, not the strip.
TEST_F(RendererTest, a_strip_whose_frames_come_apart_decodes_each_frame_from_its_own_file) {
    // The strip as a stand-in (the wrong colour everywhere) and its three frames apart, frame i
    // of grey level 60 + 60 * i.
    const auto save = [&](const std::string& file, int w, int grey) {
        SDL_Surface* img = SDL_CreateRGBSurfaceWithFormat(0, w, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(img, nullptr, SDL_MapRGBA(img->format, grey, grey, 0, 255));
        IMG_SavePNG(img, (dir.path() / file).string().c_str());
        SDL_FreeSurface(img);
    };
    save("bands.png", 12, 250);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(dir.path() / ("bands." + std::to_string(i) + ".png"));
    save("bands.0.png", 4, 60);
    save("bands.2.png", 4, 180);
    pack.images.push_back({"bands", dir.path() / "bands.png", 3, 4, 4, 0, 0, 0, folder()});
    // Decoded at once, and a few rows a paint.
    for (const double budget : {0.0, 1e-9}) {
        SCOPED_TRACE(budget);
        std::filesystem::remove(dir.path() / "bands.1.png");
        std::string error;
        auto t = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
        ASSERT_TRUE(t) << error;
        sdl::SdlRenderer& r = t->renderer();
        r.set_preparation_budget(budget);
        ASSERT_TRUE(r.frames_apart("bands", files));
        std::vector<std::string> asked;
        r.await_images({sdl::SdlRenderer::frame_key("bands", 1)},
                       [&](const std::string& key) { asked.push_back(key); });
        const auto draw = [&](int frame) {
            const FrameDrawing f = frame_with({DrawOp{ImageOp{"bands", frame, 10, 10}, "probe"}});
            r.render(f);
            for (int i = 0; i < 20 && !r.last_presented(); ++i)
                r.render(f);
            return pixel(t->surface(), 11, 11).r;
        };

        EXPECT_EQ(draw(2), 180);
        EXPECT_EQ(draw(3), 60) << "frames wrap around";
        EXPECT_EQ(r.image_loads(), 2) << "one file a frame, never the strip";
        // Frame 1 is on its way: its frame waits, and asks for it by its key.
        draw(4);
        EXPECT_FALSE(r.last_presented());
        EXPECT_EQ(asked, std::vector<std::string>{"bands#1"});
        save("bands.1.png", 4, 120);
        r.reload_image("bands#1");
        EXPECT_FALSE(r.awaiting());
        EXPECT_EQ(draw(4), 120);
        EXPECT_TRUE(r.last_presented());
        EXPECT_EQ(draw(2), 180) << "the other frames kept";
        EXPECT_EQ(r.image_loads(), 3);
        EXPECT_TRUE(r.failures().empty());
    }
    // Files that are not one a frame leave the strip whole.
    std::string error;
    auto t = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
    ASSERT_TRUE(t) << error;
    EXPECT_FALSE(t->renderer().frames_apart("bands", {files[0], files[2]}));
    t->renderer().render(frame_with({DrawOp{ImageOp{"bands", 2, 10, 10}, "probe"}}));
    EXPECT_EQ(pixel(t->surface(), 11, 11).r, 250);
}

// An image that does not come (a failed fetch) holds its frame only so long: then the frame shows
// with the stand-in, and the image still shows once it is in.
TEST_F(RendererTest, a_frame_waits_for_an_image_on_its_way_only_so_long) {
    sdl::SdlRenderer& r = target->renderer();
    const FrameDrawing f = frame_with({DrawOp{ImageOp{"dot", 0, 100, 100}, "probe"}});
    r.await_images({"dot"}, nullptr);
    r.render(f);
    EXPECT_FALSE(r.last_presented()) << "waits a while";
    r.set_longest_image_wait(0);
    r.render(f);
    EXPECT_TRUE(r.last_presented()) << "held for good";
    EXPECT_FALSE(r.awaiting());
    EXPECT_EQ(r.image_loads(), 1) << "the stand-in drawn";
    r.reload_image("dot");
    r.render(f);
    EXPECT_TRUE(r.last_presented());
    EXPECT_EQ(r.image_loads(), 2) << "the image read anew once in";
}

// The shell paints each frame once and flushes: a frame made over several paints goes on in the
// next frame's paint, not in the flush just after the paint that left it, so that a frame holds
// the thread for one budget, not two.
TEST_F(RendererTest, a_frame_left_for_later_goes_on_at_the_next_frame_not_at_the_flush) {
    sdl::SdlRenderer& r = target->renderer();
    r.set_preparation_budget(1e-9);
    const FrameDrawing f = frame_with({text("one line", 50, 40), text("another", 50, 90)});
    r.render(f);
    EXPECT_FALSE(r.last_presented());
    EXPECT_EQ(r.text_renders(), 1);
    r.flush();
    EXPECT_EQ(r.text_renders(), 1) << "the flush made more of it";
    EXPECT_FALSE(r.last_presented());
    // A frame the world did not paint (a card over it): the flush goes on with it.
    r.flush();
    EXPECT_EQ(r.text_renders(), 2);
    EXPECT_TRUE(r.last_presented());

    // Between frames, a page makes more of it in tasks of their own, as long as there is more to
    // make than an image on its way.
    r.await_images({"dot"}, nullptr);
    r.render(frame_with({DrawOp{ImageOp{"dot", 0, 10, 10}, "probe"}, text("a third", 50, 140),
                         text("a fourth", 50, 190)}));
    EXPECT_TRUE(r.making());
    r.make_more();
    EXPECT_EQ(r.text_renders(), 4);
    EXPECT_FALSE(r.making()) << "nothing left to make but the image on its way";
    EXPECT_FALSE(r.last_presented());
    r.make_more();
    EXPECT_EQ(r.frames_presented(), 1);
}

// Each frame painted over the one before only in the box around its changes shows what a whole
// paint of it shows, pixel for pixel: whatever changed, moved, came or went, under the notice.
TEST_F(RendererTest, a_frame_painted_only_where_it_changed_shows_what_a_whole_paint_shows) {
    add_backdrop();
    const DrawOp backdrop{ImageOp{"backdrop", 0, 0, 0}, "probe"};
    const auto coloured = [](DrawOp op, std::uint32_t colour) {
        std::get<TextOp>(op.what).colour = colour;
        return op;
    };

    const struct {
        const char* what;
        std::vector<DrawOp> ops;
        View view;
        bool partial;
    } steps[] = {
        {"the first frame",
         {backdrop, text("first line", 20, 40), text("second line", 20, 90),
          DrawOp{ImageOp{"dot", 0, 400, 300}, "probe"}, text("at the edge", 790, 480)},
         {},
         false},
        {"a line's text",
         {backdrop, text("first line", 20, 40), text("2nd line, longer", 20, 90),
          DrawOp{ImageOp{"dot", 0, 400, 300}, "probe"}, text("at the edge", 790, 480)},
         {},
         true},
        {"a line moved and a sprite's frame",
         {backdrop, text("first line", 20, 47), text("2nd line, longer", 20, 90),
          DrawOp{ImageOp{"dot", 1, 402, 301}, "probe"}, text("at the edge", 790, 480)},
         {},
         true},
        {"a line gone, over the notice",
         {backdrop, text("first line", 20, 47), text("2nd line, longer", 20, 90),
          DrawOp{ImageOp{"dot", 1, 402, 301}, "probe"}},
         {},
         true},
        {"a line come and a colour",
         {backdrop, text("first line", 20, 47),
          coloured(text("2nd line, longer", 20, 90), 0xFF0000),
          DrawOp{ImageOp{"dot", 1, 402, 301}, "probe"}, text("new", 30, 470)},
         {},
         true},
        {"the view", {backdrop, text("first line", 20, 47)}, View{0, 3}, false},
    };
    sdl::SdlRenderer& r = target->renderer();
    long partial = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        // The notice comes with the fourth frame: over it the boxes paint it again.
        const sdl::Overlay overlay = i >= 3 ? sdl::Overlay{{}, {}, "No sound"} : sdl::Overlay{};
        r.set_overlay(overlay);
        r.flush();
        r.render(frame_with(step.ops, step.view));
        EXPECT_EQ(r.partial_paints() > partial, step.partial) << step.what;
        partial = r.partial_paints();

        std::string error;
        auto whole =
            sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
        ASSERT_TRUE(whole) << error;
        whole->renderer().set_overlay(overlay);
        whole->paint(frame_with(step.ops, step.view));
        SDL_Surface* a = target->surface();
        SDL_Surface* b = whole->surface();
        ASSERT_EQ(a->pitch, b->pitch);
        EXPECT_EQ(std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch) * 500), 0)
            << step.what;
    }

    // A change the window does not show presents nothing.
    r.render(frame_with({backdrop, text("first line", 20, 47)}));
    const long presented = r.frames_presented();
    r.render(frame_with({backdrop, text("first line", 20, 47), text("below", 20, 900)}));
    EXPECT_EQ(r.frames_presented(), presented);
}

TEST_F(RendererTest, lines_outside_the_view_are_not_rasterised) {
    sdl::SdlRenderer& r = target->renderer();
    r.render(frame_with({text("above", 10, 100), text("seen", 10, 600), text("below", 10, 1200)},
                        View{0, 500}));
    EXPECT_EQ(r.text_renders(), 1);
}

TEST(SdlInput, maps_the_desktop_and_device_keys_to_the_app_codes) {
    const struct {
        SDL_Keycode key;
        std::optional<int> code;
    } cases[] = {{SDLK_SPACE, 75},
                 {SDLK_k, 75},
                 {SDLK_ESCAPE, 8},
                 {SDLK_BACKSPACE, 8},
                 {SDLK_AC_BACK, 8},
                 {SDLK_RETURN, k_key_enter},
                 {SDLK_KP_ENTER, k_key_enter},
                 {SDLK_b, std::nullopt},
                 {SDLK_DOWN, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(sdl::key_code_for(c.key), c.code) << SDL_GetKeyName(c.key);
}

// Pressed and released through the pump, each of these keys gives the app exactly what its main
// key gives: media Play/Pause pauses, the keypad's arrows, Page Up/Down, Home and End scroll.
TEST(SdlInput, the_media_play_pause_key_and_the_keypad_do_what_their_main_keys_do) {
    const struct {
        SDL_Keycode key, main;
    } cases[] = {{SDLK_AUDIOPLAY, SDLK_SPACE}, {SDLK_KP_8, SDLK_UP},       {SDLK_KP_2, SDLK_DOWN},
                 {SDLK_KP_9, SDLK_PAGEUP},     {SDLK_KP_3, SDLK_PAGEDOWN}, {SDLK_KP_7, SDLK_HOME},
                 {SDLK_KP_1, SDLK_END}};
    const sdl::Viewport same{{850, 500}, 1};
    auto press_and_release = [&](SDL_Keycode key) {
        sdl::InputPump pump;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        pump.feed(e, same, {850, 500});
        e.type = SDL_KEYUP;
        pump.feed(e, same, {850, 500});
        return pump.take(same);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        const InputFrame got = press_and_release(c.key);
        const InputFrame want = press_and_release(c.main);
        EXPECT_FALSE(want.key_releases.empty() && want.scrolls.empty())
            << "the main key does something";
        EXPECT_EQ(got.key_releases, want.key_releases);
        EXPECT_EQ(got.scrolls, want.scrolls);
    }
}

// The wheel and the navigation keys become scroll steps in the order they came, never a touch
// nor a key release; the key's own release is nothing to the app.
TEST(SdlInput, the_wheel_and_navigation_keys_become_scroll_steps_and_nothing_else) {
    const struct {
        SDL_Keycode key;
        std::optional<ScrollStep> step;
    } keys[] = {{SDLK_DOWN, ScrollStep{ScrollBy::rows, 1}},
                {SDLK_UP, ScrollStep{ScrollBy::rows, -1}},
                {SDLK_PAGEDOWN, ScrollStep{ScrollBy::pages, 1}},
                {SDLK_PAGEUP, ScrollStep{ScrollBy::pages, -1}},
                {SDLK_HOME, ScrollStep{ScrollBy::top, 0}},
                {SDLK_END, ScrollStep{ScrollBy::bottom, 0}},
                {SDLK_SPACE, std::nullopt},
                {SDLK_LEFT, std::nullopt}};
    for (const auto& k : keys)
        EXPECT_EQ(sdl::scroll_for_key(k.key), k.step) << SDL_GetKeyName(k.key);

    sdl::InputPump pump;
    const sdl::Viewport same{{850, 500}, 1};
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1;  // a notch away from the user: up the list
    pump.feed(wheel, same, k_layout_size);
    wheel.wheel.preciseY = -0.25F;  // a touchpad's small step towards the user
    pump.feed(wheel, same, k_layout_size);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_END;
    pump.feed(key, same, k_layout_size);
    key.type = SDL_KEYUP;
    pump.feed(key, same, k_layout_size);
    wheel.wheel.which = SDL_TOUCH_MOUSEID;  // a copy SDL made of a touch
    pump.feed(wheel, same, k_layout_size);

    InputFrame f = pump.take(same);
    const std::vector<ScrollStep> want{
        {ScrollBy::rows, -1}, {ScrollBy::rows, 0.25}, {ScrollBy::bottom, 0}};
    EXPECT_EQ(f.scrolls, want);
    EXPECT_TRUE(f.key_releases.empty());
    EXPECT_FALSE(f.touch.pressed || f.touch.held || f.touch.released);
    EXPECT_TRUE(pump.take(same).scrolls.empty()) << "steps belong to one frame";
}

TEST(SdlInput, fits_the_layout_into_the_window_keeping_its_shape) {
    const struct {
        Size window;
        double scale;
        Size pixels;
    } cases[] = {{{850, 500}, 1, {850, 500}},
                 {{1700, 1000}, 2, {1700, 1000}},
                 {{1000, 1000}, 1000.0 / 850, {1000, 500 * 1000.0 / 850}},
                 {{1700, 500}, 1, {850, 500}}};
    for (const auto& c : cases) {
        const sdl::Viewport v = sdl::fit_layout(c.window, k_layout_size);
        EXPECT_DOUBLE_EQ(v.scale, c.scale);
        EXPECT_DOUBLE_EQ(v.pixels.w, c.pixels.w);
        EXPECT_DOUBLE_EQ(v.pixels.h, c.pixels.h);
    }
}

TEST(SdlInput, the_mouse_is_touch_zero_in_pixels_of_the_view_and_touch_copies_are_dropped) {
    sdl::InputPump pump;
    const sdl::Viewport twice{{1700, 1000}, 2};
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;  // layout units, as SDL reports them with a logical size
    e.button.y = 50;
    pump.feed(e, twice, k_layout_size);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.x = 101;
    pump.feed(e, twice, k_layout_size);
    // A click quicker than a frame still holds the touch down for one frame, then lifts it.
    InputFrame f = pump.take(twice);
    EXPECT_TRUE(f.touch.pressed && f.touch.held);
    EXPECT_FALSE(f.touch.released);
    EXPECT_DOUBLE_EQ(f.touch.x, 200);
    EXPECT_DOUBLE_EQ(f.touch.y, 100);
    EXPECT_DOUBLE_EQ(f.display.w, 1700);
    f = pump.take(twice);
    EXPECT_TRUE(f.touch.released);
    EXPECT_FALSE(f.touch.pressed || f.touch.held);
    EXPECT_DOUBLE_EQ(f.touch.x, 202);
    EXPECT_FALSE(pump.take(twice).touch.released);

    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = SDL_TOUCH_MOUSEID;
    pump.feed(e, twice, k_layout_size);
    EXPECT_FALSE(pump.take(twice).touch.pressed);

    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.x = 0.5F;
    finger.tfinger.y = 0.25F;
    pump.feed(finger, twice, k_layout_size);
    f = pump.take(twice);
    EXPECT_TRUE(f.touch.pressed && f.touch.held);
    EXPECT_DOUBLE_EQ(f.touch.x, 850);
    EXPECT_DOUBLE_EQ(f.touch.y, 250);
    EXPECT_FALSE(pump.take(twice).touch.pressed);  // pressed lasts one frame, held goes on
}

// Full screen and a maximised window only change the window's size: the layout is letterboxed
// in it as in the first window, and a touch anywhere on the layout, from the mouse or a finger,
// reaches the app and the ad card at the same layout point.
TEST(SdlInput, full_screen_and_maximised_windows_keep_the_letterbox_mapping_of_touches) {
    const Size layout = k_layout_size;
    const Size windows[] = {{850, 500},     // the first window
                            {1366, 705},    // maximised, bars above and below
                            {1920, 1080},   // full screen, bars left and right
                            {2560, 1600},   // full screen on a high-density display
                            {1080, 1920}};  // full screen on a portrait display
    // Not the layout's very edge: SDL pins a finger over a bar there, so a finger reported at
    // exactly 0 or 1 of the layout is read as off it where a bar lies beyond (SdlTouch).
    const Point points[] = {{1, 1}, {425, 250}, {780, 36}, {848, 498}};
    for (const Size& window : windows) {
        SCOPED_TRACE(std::to_string(int(window.w)) + " x " + std::to_string(int(window.h)));
        const sdl::Viewport v = sdl::fit_layout(window, layout);
        EXPECT_LE(v.pixels.w, window.w);
        EXPECT_LE(v.pixels.h, window.h);
        EXPECT_DOUBLE_EQ(v.pixels.w / v.pixels.h, layout.w / layout.h) << "the shape is kept";
        for (const Point& p : points) {
            sdl::InputPump pump;
            SDL_Event mouse{};
            mouse.type = SDL_MOUSEBUTTONDOWN;
            mouse.button.button = SDL_BUTTON_LEFT;
            mouse.button.x = static_cast<Sint32>(p.x);  // SDL reports layout units
            mouse.button.y = static_cast<Sint32>(p.y);
            pump.feed(mouse, v, layout);
            const InputFrame m = pump.take(v);
            const Point from_mouse = display_to_layer({m.touch.x, m.touch.y}, m.display, layout);
            EXPECT_NEAR(from_mouse.x, p.x, 1e-9);
            EXPECT_NEAR(from_mouse.y, p.y, 1e-9);

            sdl::InputPump fingers;
            SDL_Event finger{};
            finger.type = SDL_FINGERDOWN;
            finger.tfinger.x = static_cast<float>(p.x / layout.w);  // fractions of the layout
            finger.tfinger.y = static_cast<float>(p.y / layout.h);
            fingers.feed(finger, v, layout);
            const InputFrame f = fingers.take(v);
            const Point from_finger = display_to_layer({f.touch.x, f.touch.y}, f.display, layout);
            EXPECT_NEAR(from_finger.x, p.x, 1e-3);
            EXPECT_NEAR(from_finger.y, p.y, 1e-3);
        }
    }
}

TEST(SdlInput, f11_toggles_full_screen_once_a_press_and_is_no_key_of_the_app) {
    sdl::InputPump pump;
    const sdl::Viewport same{{850, 500}, 1};
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F11;
    pump.feed(key, same, k_layout_size);
    key.key.repeat = 1;  // held down: the system's repeats
    pump.feed(key, same, k_layout_size);
    key.type = SDL_KEYUP;
    key.key.repeat = 0;
    pump.feed(key, same, k_layout_size);
    EXPECT_TRUE(pump.take_fullscreen_toggle());
    EXPECT_FALSE(pump.take_fullscreen_toggle());
    const InputFrame f = pump.take(same);
    EXPECT_TRUE(f.key_releases.empty());
    EXPECT_TRUE(f.scrolls.empty());
}

TEST(SdlInput, a_minimised_or_hidden_window_holds_the_app_until_it_is_back) {
    // Each case: window events in order, and whether the app is held after each one.
    const struct {
        const char* name;
        std::vector<Uint8> events;
        std::vector<bool> held;
    } cases[] = {
        {"minimised, then restored",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
         {true, false}},
        {"minimised, then maximised from the task bar",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MAXIMIZED},
         {true, false}},
        {"hidden, then shown", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}, {true, false}},
        // X11 unmaps a minimised window: it is back only when both have been undone.
        {"minimised and unmapped, mapped before restored",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN,
          SDL_WINDOWEVENT_RESTORED},
         {true, true, true, false}},
        {"focus and exposure change nothing",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_FOCUS_GAINED},
         {false, false, false}},
    };
    const sdl::Viewport same{{850, 500}, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdl::InputPump pump;
        EXPECT_FALSE(pump.held());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = c.events[i];
            pump.feed(e, same, k_layout_size);
            EXPECT_EQ(pump.held(), c.held[i]) << "after event " << i;
        }
    }
}

TEST(DesktopWindow, its_title_names_the_open_song_and_only_while_the_player_shows_it) {
    ASSERT_TRUE(testing::shipped_pack().pack) << testing::load_errors(testing::shipped_pack());
    const content::Pack& pack = *testing::shipped_pack().pack;
    const struct {
        std::string_view screen;
        std::vector<int> selected;
        std::string title;
    } cases[] = {
        {"room_menu", {}, "Lirik"},
        {"room3", {1}, "Lirik \u2014 Payung Kuning"},       // "Rani Kusumawati - Payung Kuning"
        {"room3", {21}, "Lirik \u2014 Cerita Api Unggun"},  // a row with its title alone
        {"room3", {26}, "Lirik"},                           // a slot without a row names nothing
        {"room3", {}, "Lirik"},
        {"room_menu", {1}, "Lirik"},  // a flag left over names nothing on the list
    };
    for (const auto& c : cases) {
        core::Globals g;
        for (int slot : c.selected)
            g.flag(slot) = 1;
        EXPECT_EQ(sdl::window_title(c.screen, g, pack), c.title) << c.screen;
    }
}

// The pack the app plays: the folder --content names and no other; otherwise beside the
// executable, the source tree's when it runs from the build tree, and the installed one beside
// the installed executable, for any prefix.
TEST(SdlApp, looks_for_its_pack_given_beside_itself_in_its_build_tree_or_where_it_was_installed) {
    const sdl::PackLayout layout{"/src/build/app", "/src/content", "../share/lirik/content"};
    const struct {
        const char* name;
        std::optional<fs::path> given;
        fs::path exe_dir;
        std::vector<fs::path> places;
    } cases[] = {
        {"given", fs::path("/packs/mine"), "/usr/bin", {"/packs/mine"}},
        {"installed", std::nullopt, "/usr/bin/", {"/usr/bin/content", "/usr/share/lirik/content"}},
        {"installed under a prefix of its own",
         std::nullopt,
         "/opt/lirik/bin",
         {"/opt/lirik/bin/content", "/opt/lirik/share/lirik/content"}},
        {"nowhere known", std::nullopt, "", {"/src/content"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sdl::pack_places(c.given, c.exe_dir, layout), c.places);
    }
    // The build tree's own folder, however it is spelt, also plays the source tree's pack.
    testing::TempDir dir;
    const fs::path app = dir.path() / "build" / "app";
    fs::create_directories(app);
    const sdl::PackLayout built{app, "/src/content", "../share/lirik/content"};
    EXPECT_EQ(sdl::pack_places(std::nullopt, dir.path() / "build" / "." / "app" / "", built),
              (std::vector<fs::path>{dir.path() / "build" / "." / "app" / "content", "/src/content",
                                     dir.path() / "build" / "share/lirik/content"}));
}

TEST(SdlApp, a_start_up_failure_in_the_message_box_shows_its_first_lines_and_counts_the_rest) {
    sdl::StartupErrors few;
    few.say("content/fonts.tsv: missing file");
    few.say("the content pack at content cannot be used");
    EXPECT_EQ(few.box_text(),
              "content/fonts.tsv: missing file\nthe content pack at content cannot be used\n");

    sdl::StartupErrors many;
    for (int i = 1; i <= 15; ++i)
        many.say("slots/" + std::to_string(i) + "/row.txt:1: empty row");
    many.say("no content pack found; looked for\n  /a\n  /b");
    const std::string text = many.box_text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
    EXPECT_NE(text.find("slots/12/row.txt"), std::string::npos);
    EXPECT_EQ(text.find("slots/13/row.txt"), std::string::npos);
    EXPECT_NE(text.find("... and 6 more lines"), std::string::npos) << text;
}

}  // namespace
}  // namespace lirik
