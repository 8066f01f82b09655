#include "content/png_image.h"

#include <png.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "content/binary_files.h"
#include "content/pack_file.h"
#include "content/text_source.h"

namespace lirik::content::png {

// What libpng reads and where it leaves its message. libpng reports an error by a long jump
// from its callbacks to the setjmp of the step that called it, over libpng's own frames and
// these callbacks: nothing on that path may have a destructor.
struct StepDecoder::Source {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    png_structp png = nullptr;  // here, not in a step's locals, for the jump to find them
    png_infop info = nullptr;
    char message[200] = {};
};

namespace {

using Source = StepDecoder::Source;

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

StepDecoder::StepDecoder(std::string bytes, int frames) : m_owned(std::move(bytes)) {
    start(m_owned, frames);
}

StepDecoder::StepDecoder(std::string_view bytes, int frames) {
    start(bytes, frames);
}

StepDecoder::~StepDecoder() {
    if (m_source->png) png_destroy_read_struct(&m_source->png, &m_source->info, nullptr);
}

void StepDecoder::start(std::string_view bytes, int frames) {
    m_source = std::make_unique<Source>();
    const binary::PngSize size = binary::check_png(bytes, frames);
    if (!size.problem.empty()) {
        m_out.problem = size.problem;
        m_done = true;
        return;
    }
    m_width = size.width;
    m_height = size.height;
    m_pixels.reset(new std::uint32_t[std::size_t(m_width) * std::size_t(m_height)]);
    m_rows.resize(static_cast<std::size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
        m_rows[static_cast<std::size_t>(y)] = reinterpret_cast<unsigned char*>(
            m_pixels.get() + std::size_t(y) * std::size_t(m_width));
    m_source->bytes = reinterpret_cast<const unsigned char*>(bytes.data());
    m_source->size = bytes.size();
}

// Reads the header and sets the image up to come out as rows of 4 x width bytes, red, green,
// blue and alpha, as stored: the palette and grey expanded, a transparent colour or palette
// entries made alpha, 16-bit samples scaled to 8, no gamma. False with the message in the source.
bool StepDecoder::begin() {
    Source& source = *m_source;
    source.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
    if (source.png) source.info = png_create_info_struct(source.png);
    if (!source.info) {
        png_destroy_read_struct(&source.png, nullptr, nullptr);
        std::snprintf(source.message, sizeof source.message, "Out of memory");  // as libpng says
        return false;
    }
    if (setjmp(png_jmpbuf(source.png))) return false;
    png_structp png = source.png;
    png_infop info = source.info;
    png_set_read_fn(png, &source, on_read);
    // What libpng would only warn about (a misplaced or duplicate chunk, image data past the
    // last row) is refused too.
    png_set_benign_errors(png, 0);
    // The ancillary chunks change no sample as stored: skipped unread (text, profiles, gamma).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(m_width) ||
        png_get_image_height(png, info) != static_cast<png_uint_32>(m_height)) {
        png_error(png, "a header unlike the one checked");
    }
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    m_passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != 4 * std::size_t(m_width)) {
        png_error(png, "an unexpected pixel layout");
    }
    return true;
}

namespace {

// Where a step has got to in the passes over the rows.
struct Rows {
    unsigned char* const* rows;
    int height, passes;
    int* pass;
    int* row;
};

// Reads up to `count` rows, outside the function that set the jump: on the page every call
// made from that function goes through the script of the page, one a row if the loop were there.
// Nothing here has a destructor for the jump to pass over.
[[gnu::noinline]] void read_some_rows(png_structp png, png_infop info, const Rows& at, int count) {
    for (int n = 0; n < count && *at.pass < at.passes; ++n) {
        png_read_row(png, at.rows[*at.row], nullptr);
        if (++*at.row == at.height) {
            *at.row = 0;
            ++*at.pass;
        }
    }
    if (*at.pass == at.passes) png_read_end(png, info);
}

}  // namespace

// Reads up to `rows` rows of the passes (an interlaced image is read whole once per pass, each
// pass filling in more of the rows); false with the message in the source.
bool StepDecoder::read_rows(int rows) {
    Source& source = *m_source;
    const Rows at{m_rows.data(), m_height, m_passes, &m_pass, &m_row};
    if (setjmp(png_jmpbuf(source.png))) return false;
    read_some_rows(source.png, source.info, at, rows);
    return true;
}

bool StepDecoder::step(int rows) {
    if (m_done) return true;
    const bool ok = m_source->png ? read_rows(rows) : begin();
    if (ok && m_pass < m_passes) return false;
    png_destroy_read_struct(&m_source->png, &m_source->info, nullptr);
    m_done = true;
    Image& img = m_out.image;
    if (!ok) {
        m_out.problem = problem_of(m_source->message);
        m_pixels.reset();
        return true;
    }
    // Each pixel's four bytes, read in place, as one 0xAARRGGBB.
    std::uint32_t alpha_all = 0xFF;
    const std::size_t count = std::size_t(m_width) * std::size_t(m_height);
    for (std::uint32_t& p : std::span(m_pixels.get(), count)) {
        unsigned char c[4];
        std::memcpy(c, &p, 4);
        alpha_all &= c[3];
        p = (std::uint32_t{c[3]} << 24) | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) |
            c[2];
    }
    // Copied whole: a vector filled an element at a time is slow where it is built for size.
    img.pixels.assign(m_pixels.get(), m_pixels.get() + count);
    m_pixels.reset();
    img.width = m_width;
    img.height = m_height;
    img.opaque = alpha_all == 0xFF;
    return true;
}

Decoded StepDecoder::take() {
    return std::move(m_out);
}

Decoded decode(std::string_view bytes, int frames) {
    StepDecoder decoder(bytes, frames);
    while (!decoder.step(std::numeric_limits<int>::max())) {
    }
    return decoder.take();
}

std::string read_image(const ImageDef& image, std::string& bytes) {
    const PackFile file = PackFile::open(image.file, image.folder);
    if (!file.ok()) {
        return text::shown_path(image.file) + ": " +
               (file.presence() == Presence::missing ? std::string("missing file")
                                                     : file.problem());
    }
    return file.read_all(k_max_binary_bytes, bytes);
}

void vet_decoded(const ImageDef& image, Decoded& decoded) {
    const std::string shown = text::shown_path(image.file);
    if (!decoded.problem.empty()) {
        decoded.problem = shown + ": " + decoded.problem;
    } else if (decoded.image.width != image.frame_width * image.frames ||
               decoded.image.height != image.height) {
        decoded.problem = shown + ": changed size since the pack was loaded";
    }
}

Decoded decode_image(const ImageDef& image) {
    Decoded decoded;
    std::string bytes;
    if (auto p = read_image(image, bytes); !p.empty()) {
        decoded.problem = std::move(p);
        return decoded;
    }
    decoded = decode(bytes, image.frames);
    vet_decoded(image, decoded);
    return decoded;
}

}  // namespace lirik::content::png
