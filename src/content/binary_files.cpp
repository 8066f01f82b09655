/*
 * Walks PNG and font files byte by byte, without decoding them, and hands back a sentence naming
 * the problem when something does not fit. Numbers are read big-endian through be32 and be16,
 * which test no bounds themselves, so sizes are compared before anything is read. check_png goes
 * from the signature chunk by chunk to the end chunk and returns the size found in the header
 * chunk. check_font decides where the font starts and leaves its table directory to
 * check_one_font. An empty problem string means that the file passed.
 */
#include "content/binary_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "content/text_source.h"

namespace lirik::content::binary {

namespace {

// The caller must make sure that four bytes exist from `at` on. The bytes 00 00 03 52, for
// example, give 850.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
    const auto b = [&](std::size_t k) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended, which
        // would set the upper bits of the result.
        return std::uint32_t{static_cast<unsigned char>(bytes[at + k])};
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

std::uint16_t be16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// The CRC-32 that PNG chunks carry, as zlib computes it.
std::uint32_t crc32(std::string_view bytes) {
    // The leading :: picks zlib's function; without it the call would look up the wrapper of the
    // same name.
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Bit depths PNG allows for each colour type.
bool valid_depth(unsigned colour, unsigned depth) {
    switch (colour) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

PngSize refused(std::string problem) {
    return {0, 0, std::move(problem)};
}

}  // namespace

PngSize check_png(std::string_view bytes, int frames) {
    // Out-of-range frame counts are pulled into 1 to 8: 0 frames allow 850 pixels, 3 allow 2550,
    // 20 allow 6800.
    const auto max_width = static_cast<std::uint32_t>(std::clamp(frames, 1, k_max_frames)) *
                           static_cast<std::uint32_t>(k_max_frame_width);
    constexpr std::string_view signature = "\x89PNG\r\n\x1A\n";
    if (!bytes.starts_with(signature)) return refused("not a PNG image");
    std::size_t at = signature.size();
    PngSize size;
    bool image_data = false;
    for (int chunk = 0;; ++chunk) {
        // A chunk takes at least 12 bytes: length, type and checksum, four each. `at` never passes
        // the end, so the subtraction cannot wrap.
        if (bytes.size() - at < 12) return refused("PNG image cut short before its end chunk");
        const std::uint32_t length = be32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        // Compared with what is left rather than added to `at`, so that a huge length cannot
        // overflow the sum.
        if (length > bytes.size() - at - 12) {
            return refused("PNG image cut short inside chunk " + std::to_string(chunk + 1));
        }
        const std::string_view body = bytes.substr(at + 8, length);
        // The checksum covers the type and the body but not the length field, hence 4 + length
        // bytes from at + 4.
        if (crc32(bytes.substr(at + 4, 4 + std::size_t{length})) != be32(bytes, at + 8 + length)) {
            return refused("corrupt PNG image: chunk " + std::to_string(chunk + 1) +
                           " fails its checksum");
        }
        at += 12 + std::size_t{length};
        if (chunk == 0) {
            if (type != "IHDR" || length != 13) return refused("not a PNG image: no header chunk");
            const std::uint32_t w = be32(body, 0);
            const std::uint32_t h = be32(body, 4);
            const auto depth = static_cast<unsigned char>(body[8]);
            const auto colour = static_cast<unsigned char>(body[9]);
            if (w == 0 || h == 0) return refused("PNG image of no pixels");
            // Checked while still unsigned: a width above the int range is refused here, before
            // the casts to int below.
            if (w > max_width || h > k_max_image_height) {
                return refused("PNG image of " + std::to_string(w) + " x " + std::to_string(h) +
                               " pixels: no image of the catalogue is larger than " +
                               std::to_string(k_max_frame_width) + " x " +
                               std::to_string(k_max_image_height) + " a frame");
            }
            if (!valid_depth(colour, depth) || body[10] != 0 || body[11] != 0 ||
                static_cast<unsigned char>(body[12]) > 1) {
                return refused("PNG image with an unknown pixel format");
            }
            size.width = static_cast<int>(w);
            size.height = static_cast<int>(h);
        } else if (type == "IHDR") {
            return refused("corrupt PNG image: a second header chunk");
        } else if (type == "IDAT") {
            image_data = true;
        } else if (type == "IEND") {
            if (!image_data) return refused("PNG image without image data");
            // The one successful way out. The loop ends even without this chunk, since each pass
            // moves `at` on by at least 12 bytes.
            return size;
        }
    }
}

namespace {

// One font of a file. Offsets of its tables count from the start of the file (`bytes`).
std::string check_one_font(std::string_view bytes, std::size_t start) {
    if (bytes.size() - start < 12) return "not a font: too short for a font header";
    const std::uint32_t version = be32(bytes, start);
    if (version != 0x00010000 && version != 0x74727565 && version != 0x4F54544F) {
        return "not a font: expected a TrueType or OpenType font";
    }
    const std::size_t tables = be16(bytes, start + 4);
    // Each directory record takes 16 bytes after the 12-byte header, so 10 tables need 172 bytes
    // from `start`.
    if (tables == 0 || bytes.size() - start - 12 < tables * 16) {
        return "corrupt font: its table directory is cut short";
    }
    bool head = false, cmap = false, hmtx = false, outlines = false;
    for (std::size_t t = 0; t < tables; ++t) {
        const std::size_t record = start + 12 + t * 16;
        const std::string_view tag = bytes.substr(record, 4);
        const std::uint32_t offset = be32(bytes, record + 8);
        const std::uint32_t length = be32(bytes, record + 12);
        // Testing the offset first keeps the subtraction from wrapping.
        if (offset > bytes.size() || length > bytes.size() - offset) {
            return "corrupt font: table " + text::quoted(tag) + " lies past the end of the file";
        }
        if (tag == "head") {
            // The length test comes first because it guarantees that the four bytes at offset + 12
            // can be read.
            if (length < 54 || be32(bytes, offset + 12) != 0x5F0F3CF5) {
                return "corrupt font: a broken 'head' table";
            }
            head = true;
        }
        cmap = cmap || tag == "cmap";
        hmtx = hmtx || tag == "hmtx";
        // Either kind of outline will do. Tags are four characters long, so the space in "CFF "
        // belongs to it.
        outlines = outlines || tag == "glyf" || tag == "CFF ";
    }
    if (!head || !cmap || !hmtx || !outlines) {
        return "corrupt font: expected the tables head, cmap, hmtx and glyph outlines";
    }
    return {};
}

}  // namespace

std::string check_font(std::string_view bytes) {
    if (bytes.size() < 12) return "not a font: too short for a font header";
    if (be32(bytes, 0) != 0x74746366) return check_one_font(bytes, 0);
    // 'ttcf': a collection, whose first font is the one used.
    if (bytes.size() < 16 || be32(bytes, 8) == 0) return "not a font: a collection without fonts";
    const std::uint32_t first = be32(bytes, 12);
    // The first font must start behind the 16 bytes read here and leave room for its own 12-byte
    // header, which check_one_font relies on. A collection inside a collection is refused too.
    if (first < 16 || first > bytes.size() - 12 || be32(bytes, first) == 0x74746366) {
        return "corrupt font: a collection whose first font lies outside it";
    }
    return check_one_font(bytes, first);
}

}  // namespace lirik::content::binary
