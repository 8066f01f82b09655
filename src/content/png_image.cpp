#include "content/png_image.h"

#include <png.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "content/binary_files.h"
#include "content/pack_file.h"
#include "content/text_source.h"

namespace lirik::content::png {

namespace {

// What libpng reads and where it leaves its message. libpng reports an error by a long jump
// from its callbacks to the setjmp in read_rgba, over libpng's own frames and these callbacks:
// nothing on that path may have a destructor.
struct Source {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    png_structp png = nullptr;  // here, not in read_rgba's locals, for the jump to find them
    png_infop info = nullptr;
    char message[200] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (n > source->size - source->at) png_error(png, "cut short");
    std::memcpy(out, source->bytes + source->at, n);
    source->at += n;
}

// Decodes the image into rows of 4 x width bytes, red, green, blue and alpha, as stored: the
// palette and grey expanded, a transparent colour or palette entries made alpha, 16-bit samples
// scaled to 8, no gamma. False with the message in source.message.
bool read_rgba(Source& source, png_bytep* rows, png_uint_32 width, png_uint_32 height) {
    source.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
    if (source.png) source.info = png_create_info_struct(source.png);
    if (!source.info) {
        png_destroy_read_struct(&source.png, nullptr, nullptr);
        std::snprintf(source.message, sizeof source.message, "Out of memory");  // as libpng says
        return false;
    }
    if (setjmp(png_jmpbuf(source.png))) {
        png_destroy_read_struct(&source.png, &source.info, nullptr);
        return false;
    }
    png_structp png = source.png;
    png_infop info = source.info;
    png_set_read_fn(png, &source, on_read);
    // What libpng would only warn about (a misplaced or duplicate chunk, image data past the
    // last row) is refused too.
    png_set_benign_errors(png, 0);
    // The ancillary chunks change no sample as stored: skipped unread (text, profiles, gamma).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height) {
        png_error(png, "a header unlike the one checked");
    }
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != 4 * std::size_t{width}) {
        png_error(png, "an unexpected pixel layout");
    }
    png_read_image(png, rows);
    png_read_end(png, info);
    png_destroy_read_struct(&source.png, &source.info, nullptr);
    return true;
}

// libpng's messages start with a capital ("Not enough image data"), after the chunk's name when
// they are about one chunk ("IDAT: Missing PLTE before IDAT").
std::string problem_of(std::string_view message) {
    std::string chunk;
    if (message.size() > 6 && message.substr(4, 2) == ": ") {
        chunk = "chunk " + text::quoted(message.substr(0, 4)) + ": ";
        message.remove_prefix(6);
    }
    std::string text(message);
    if (text == "Out of memory") return "out of memory decoding a PNG image";
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1]))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return "corrupt PNG image: " + chunk + text;
}

}  // namespace

Decoded decode(std::string_view bytes, int frames) {
    Decoded out;
    const binary::PngSize size = binary::check_png(bytes, frames);
    if (!size.problem.empty()) {
        out.problem = size.problem;
        return out;
    }
    const auto width = static_cast<png_uint_32>(size.width);
    const auto height = static_cast<png_uint_32>(size.height);
    Image& img = out.image;
    img.pixels.assign(std::size_t{width} * height, 0);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(img.pixels.data() + std::size_t{y} * width);
    Source source;
    source.bytes = reinterpret_cast<const unsigned char*>(bytes.data());
    source.size = bytes.size();
    if (!read_rgba(source, rows.data(), width, height)) {
        out.problem = problem_of(source.message);
        img.pixels.clear();
        return out;
    }
    // Each pixel's four bytes, read in place, as one 0xAARRGGBB.
    std::uint32_t alpha_all = 0xFF;
    for (std::uint32_t& p : img.pixels) {
        unsigned char c[4];
        std::memcpy(c, &p, 4);
        alpha_all &= c[3];
        p = (std::uint32_t{c[3]} << 24) | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) |
            c[2];
    }
    img.width = size.width;
    img.height = size.height;
    img.opaque = alpha_all == 0xFF;
    return out;
}

Decoded decode_image(const ImageDef& image) {
    const std::string shown = text::shown_path(image.file);
    const PackFile file = PackFile::open(image.file, image.folder);
    Decoded decoded;
    std::string bytes;
    if (!file.ok()) {
        decoded.problem =
            shown + ": " +
            (file.presence() == Presence::missing ? std::string("missing file") : file.problem());
    } else if (auto p = file.read_all(k_max_binary_bytes, bytes); !p.empty()) {
        decoded.problem = std::move(p);
    } else if (decoded = decode(bytes, image.frames); !decoded.problem.empty()) {
        decoded.problem = shown + ": " + decoded.problem;
    } else if (decoded.image.width != image.frame_width * image.frames ||
               decoded.image.height != image.height) {
        decoded.problem = shown + ": changed size since the pack was loaded";
    }
    return decoded;
}

}  // namespace lirik::content::png
