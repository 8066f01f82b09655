// The pack's PNG decoder against libpng's plain decoding, over PngSuite and libpng's test images:
// what libpng decodes we accept with the same pixels, what it refuses we refuse, and the
// renderer draws each accepted image over a backdrop as those pixels blend onto it. Hand-built
// files show what libpng on its own would pass with a warning.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/png_image.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/sdl/surface_target.h"
#include "support/pack_files.h"
#include "support/png_fixture.h"

#include <SDL.h>

namespace lirik::content {
namespace {

using namespace lirik::content::pack_testing;

const fs::path k_suite = fs::path(LIRIK_TEST_DATA_DIR) / "pngsuite";

// libpng's decoding to 8-bit RGBA, samples as stored (no gamma): the palette and grey expanded,
// a transparent colour or palette entries made alpha, 16 bits scaled to 8.
struct Reference {
    bool ok = false;
    bool oversized = false;  // past the size rules: not decoded at all
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

struct Source {
    const std::string* bytes;
    std::size_t at;
};

void read_from(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (s->at + n > s->bytes->size()) png_error(png, "read past the end");
    std::copy_n(s->bytes->data() + s->at, n, reinterpret_cast<char*>(out));
    s->at += n;
}

void quiet(png_structp, png_const_charp) {}

[[noreturn]] void refuse(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// A chunk that claims more bytes than the file holds: no decoder can read it, and libpng
// reserves what such a chunk claims (seconds for the corpus's gigabyte chunks) before it sees so.
bool runs_past_its_end(const std::string& bytes) {
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const auto b = [&](std::size_t k) {
            return std::size_t{static_cast<unsigned char>(bytes[at + k])};
        };
        const std::size_t length = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
        if (length > bytes.size() - at - 12) return true;
        if (bytes.compare(at + 4, 4, "IEND") == 0) return false;
        at += 12 + length;
    }
    return true;
}

Reference libpng_decode(const std::string& bytes) {
    Reference ref;
    if (runs_past_its_end(bytes)) return ref;
    Source source{&bytes, 0};
    std::vector<png_bytep> rows;
    std::vector<png_byte> pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, refuse, quiet);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ref;
    }
    png_set_read_fn(png, &source, read_from);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const auto w = png_get_image_width(png, info);
    const auto h = png_get_image_height(png, info);
    if (w > 850 || h > 500) {
        png_destroy_read_struct(&png, &info, nullptr);
        ref.oversized = true;
        return ref;
    }
    pixels.resize(std::size_t{w} * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = pixels.data() + std::size_t{y} * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    ref.ok = true;
    ref.width = static_cast<int>(w);
    ref.height = static_cast<int>(h);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        ref.argb.push_back((std::uint32_t{pixels[i + 3]} << 24) | (std::uint32_t{pixels[i]} << 16) |
                           (std::uint32_t{pixels[i + 1]} << 8) | pixels[i + 2]);
    return ref;
}

std::vector<fs::path> corpus() {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(k_suite))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string name_of(const fs::path& file) {
    return fs::relative(file, k_suite).generic_string();
}

TEST(PngDecoder, accepts_what_libpng_decodes_with_its_pixels_and_refuses_what_it_refuses) {
    int accepted = 0, refused = 0;
    for (const fs::path& file : corpus()) {
        SCOPED_TRACE(name_of(file));
        const std::string bytes = read_bytes(file);
        const Reference ref = libpng_decode(bytes);
        const png::Decoded ours = png::decode(bytes, 1);
        if (ref.oversized) {
            EXPECT_NE(ours.problem.find("no image of the catalogue is larger"), std::string::npos)
                << ours.problem;
            ++refused;
            continue;
        }
        if (!ref.ok) {
            EXPECT_NE(ours.problem, "") << "libpng refuses it";
            ++refused;
            continue;
        }
        ASSERT_EQ(ours.problem, "");
        ++accepted;
        ASSERT_EQ(ours.image.width, ref.width);
        ASSERT_EQ(ours.image.height, ref.height);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < ref.argb.size(); ++i)
            wrong += ours.image.pixels[i] != ref.argb[i];
        EXPECT_EQ(wrong, 0u) << "pixels unlike libpng's";
        const bool opaque = std::all_of(ref.argb.begin(), ref.argb.end(),
                                        [](std::uint32_t p) { return (p >> 24) == 0xFF; });
        EXPECT_EQ(ours.image.opaque, opaque);
    }
    EXPECT_GT(accepted, 0) << "no corpus in " << k_suite;
    EXPECT_GT(refused, 0) << "no broken image in " << k_suite;
}

// The page decodes an image over several paints: in steps of any size it comes out as decode()
// gives it, pixels or problem, interlaced images (read once a pass) and broken ones alike.
TEST(PngDecoder, decoding_in_steps_gives_what_decoding_at_once_gives) {
    int stepped = 0;
    for (const fs::path& file : corpus()) {
        SCOPED_TRACE(name_of(file));
        const std::string bytes = read_bytes(file);
        const png::Decoded whole = png::decode(bytes, 1);
        for (const int rows : {1, 3, 32}) {
            SCOPED_TRACE(rows);
            png::StepDecoder decoder(std::string(bytes), 1);
            int steps = 1;
            while (!decoder.step(rows))
                ++steps;
            const png::Decoded parts = decoder.take();
            EXPECT_EQ(parts.problem, whole.problem);
            EXPECT_EQ(parts.image.width, whole.image.width);
            EXPECT_EQ(parts.image.height, whole.image.height);
            EXPECT_EQ(parts.image.opaque, whole.image.opaque);
            EXPECT_TRUE(parts.image.pixels == whole.image.pixels) << "pixels unlike decode()'s";
            // The header is a step, then `rows` rows a step, each pass of an interlaced image
            // once over all rows.
            if (whole.problem.empty() && rows == 1) {
                EXPECT_GE(steps, whole.image.height + 1);
            }
            stepped += whole.problem.empty();
        }
    }
    EXPECT_GT(stepped, 0) << "no corpus in " << k_suite;
}

// libpng on its own passes these with a warning and draws what it read; a pack image is whole
// or refused, with the chunk named.
TEST(PngDecoder, refuses_what_libpng_would_only_warn_about_naming_the_chunk) {
    using namespace lirik::testing;
    const std::string rgb = png_header(4, 3, 8, 2);
    const std::string rows = png_chunk("IDAT", png_rows(3, 12));
    const std::string key = png_chunk("tRNS", std::string(6, '\0'));
    const std::string palette = png_chunk("PLTE", "\1\2\3");
    const struct {
        const char* what;
        std::string file;
        std::string problem;
    } cases[] = {
        {"bytes after the compressed image data",
         png_file(rgb, png_chunk("IDAT", png_rows(3, 12) + std::string(4, '\0'))),
         "chunk 'IDAT': extra compressed data"},
        {"more rows than the image has", png_file(rgb, png_chunk("IDAT", png_rows(5, 12))),
         "chunk 'IDAT': too much image data"},
        {"a second transparent colour", png_file(rgb, key + key + rows), "chunk 'tRNS': duplicate"},
        {"a transparent colour in an image with alpha",
         png_file(png_header(4, 3, 8, 6), key + png_chunk("IDAT", png_rows(3, 16))),
         "chunk 'tRNS': invalid with alpha channel"},
        {"a palette after the image data", png_file(rgb, rows + palette),
         "chunk 'PLTE': out of place"},
        {"a palette in a grey image",
         png_file(png_header(4, 3, 8, 0), palette + png_chunk("IDAT", png_rows(3, 4))),
         "chunk 'PLTE': ignored in grayscale PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const png::Decoded ours = png::decode(c.file, 1);
        EXPECT_EQ(ours.problem, "corrupt PNG image: " + c.problem);
        EXPECT_TRUE(ours.image.pixels.empty());
    }
}

// Palettes as libpng reads them: entries past what the bit depth can index are left unused, and
// an index past a short palette is opaque black.
TEST(PngDecoder, palettes_short_or_long_for_their_depth_decode_as_libpng_reads_them) {
    using namespace lirik::testing;
    const struct {
        const char* what;
        int depth;
        std::string palette;
        char fill;  // every byte of every row
        std::uint32_t pixel;
    } cases[] = {
        {"an index past a two-colour palette", 2, "\x10\x20\x30\x40\x50\x60", '\xFF', 0xFF000000},
        {"a three-colour palette for one bit", 1, "\x10\x20\x30\x40\x50\x60\x70\x80\x90", '\xFF',
         0xFF405060},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file =
            png_file(png_header(4, 2, c.depth, 3),
                     png_chunk("PLTE", c.palette) + png_chunk("IDAT", png_rows(2, 1, c.fill)));
        const png::Decoded ours = png::decode(file, 1);
        ASSERT_EQ(ours.problem, "");
        EXPECT_EQ(ours.image.pixels, std::vector<std::uint32_t>(8, c.pixel));
    }
}

// The images with a transparent colour or palette entries were drawn opaque, and grey images
// with a transparent grey in wrong colours; every image of the corpus is drawn here over a
// backdrop colour as libpng's pixels blend onto it.
TEST(PngDecoder, the_renderer_draws_every_image_of_the_corpus_as_libpng_decodes_it) {
    const fs::path folder = fs::canonical(k_suite);
    Pack pack = testing::minimal_pack();
    std::vector<std::pair<std::string, Reference>> drawn;
    for (const fs::path& file : corpus()) {
        Reference ref = libpng_decode(read_bytes(file));
        if (!ref.ok) continue;
        const std::string name = "image" + std::to_string(drawn.size());
        pack.images.push_back(
            {name, fs::canonical(file), 1, ref.width, ref.height, 0, 0, 0, folder});
        drawn.emplace_back(name_of(file), std::move(ref));
    }
    std::string error;
    auto fonts = fonts::TtfFonts::open(pack.fonts, error);
    ASSERT_TRUE(fonts) << error;
    auto target = sdl::SurfaceTarget::create(850, 500, pack, *fonts, error);
    ASSERT_TRUE(target) << error;
    constexpr std::uint32_t backdrop = 0x3080C0;
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        const auto& [file, ref] = drawn[n];
        SCOPED_TRACE(file);
        FrameDrawing frame;
        frame.clear_colour = backdrop;
        frame.ops.push_back(DrawOp{ImageOp{pack.images[n].name, 0, 10, 20}, "probe"});
        target->paint(frame);
        SDL_Surface* s = target->surface();
        int worst = 0;
        for (int y = 0; y < ref.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(s->pixels) + (20 + y) * s->pitch);
            for (int x = 0; x < ref.width; ++x) {
                const std::uint32_t src = ref.argb[static_cast<std::size_t>(y * ref.width + x)];
                const int a = static_cast<int>(src >> 24);
                for (int shift : {16, 8, 0}) {
                    const int over = static_cast<int>((src >> shift) & 0xFF);
                    const int under = static_cast<int>((backdrop >> shift) & 0xFF);
                    const int want = (over * a + under * (255 - a) + 127) / 255;
                    const int got = static_cast<int>((row[10 + x] >> shift) & 0xFF);
                    worst = std::max(worst, std::abs(got - want));
                }
            }
        }
        EXPECT_LE(worst, 3) << "a channel off by " << worst;
    }
    EXPECT_TRUE(target->renderer().failures().empty());
}

}  // namespace
}  // namespace lirik::content
