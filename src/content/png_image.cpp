#include "content/png_image.h"

#include <zlib.h>

#include <array>
#include <cstdlib>

#include "content/binary_files.h"
#include "content/pack_file.h"
#include "content/text_source.h"

namespace lirik::content::png {

namespace {

std::uint32_t be32(std::string_view bytes, std::size_t at) {
    const auto b = [&](std::size_t k) {
        return std::uint32_t{static_cast<unsigned char>(bytes[at + k])};
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

unsigned be16(std::string_view bytes, std::size_t at) {
    return (unsigned{static_cast<unsigned char>(bytes[at])} << 8) |
           static_cast<unsigned char>(bytes[at + 1]);
}

enum Colour : unsigned { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6 };

unsigned channels_of(unsigned colour) {
    switch (colour) {
        case rgb:
            return 3;
        case grey_alpha:
            return 2;
        case rgba:
            return 4;
        default:
            return 1;
    }
}

// What the chunks before the image data set up.
struct Header {
    std::uint32_t width = 0, height = 0;
    unsigned depth = 0, colour = 0;
    bool interlaced = false;
    std::vector<std::uint32_t> palette;  // 0xFFRRGGBB
    std::vector<std::uint8_t> palette_alpha;
    bool keyed = false;             // a transparent grey or RGB colour
    std::array<unsigned, 3> key{};  // its samples as stored
    std::string data;               // the image data chunks, joined
};

struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> k_adam7 = {{{0, 0, 8, 8},
                                          {4, 0, 8, 8},
                                          {0, 4, 4, 8},
                                          {2, 0, 4, 4},
                                          {0, 2, 2, 4},
                                          {1, 0, 2, 2},
                                          {0, 1, 1, 2}}};
constexpr Pass k_whole = {0, 0, 1, 1};

std::uint32_t cells(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

std::size_t row_bytes(std::uint32_t width, unsigned bits_per_pixel) {
    return (std::size_t{width} * bits_per_pixel + 7) / 8;
}

// Reads the chunks that matter for the pixels; check_png has seen that every chunk is whole.
std::string read_chunks(std::string_view bytes, Header& h) {
    std::size_t at = 8;
    bool seen_data = false, data_ended = false, seen_palette = false, seen_alpha = false;
    for (;;) {
        const std::uint32_t length = be32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view body = bytes.substr(at + 8, length);
        at += 12 + std::size_t{length};
        for (const char c : type) {
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
                return "corrupt PNG image: a chunk named " + text::quoted(type);
            }
        }
        if (seen_data && type != "IDAT") data_ended = true;
        if (type == "IHDR") {
            h.width = be32(body, 0);
            h.height = be32(body, 4);
            h.depth = static_cast<unsigned char>(body[8]);
            h.colour = static_cast<unsigned char>(body[9]);
            h.interlaced = body[12] != 0;
        } else if (type == "PLTE") {
            if (seen_palette || seen_data || seen_alpha) {
                return "corrupt PNG image: a palette out of place";
            }
            seen_palette = true;
            const std::size_t entries = length / 3;
            const std::size_t room = h.colour == palette ? std::size_t{1} << h.depth : 256;
            if (length % 3 != 0 || entries == 0 || entries > room) {
                return "corrupt PNG image: a palette of " + std::to_string(length) + " bytes";
            }
            if (h.colour == grey || h.colour == grey_alpha) {
                return "corrupt PNG image: a palette in a grey image";
            }
            for (std::size_t i = 0; i < entries; ++i) {
                const auto c = [&](std::size_t k) {
                    return std::uint32_t{static_cast<unsigned char>(body[3 * i + k])};
                };
                h.palette.push_back(0xFF000000u | (c(0) << 16) | (c(1) << 8) | c(2));
            }
        } else if (type == "tRNS") {
            if (seen_alpha || seen_data || (h.colour == palette && !seen_palette)) {
                return "corrupt PNG image: a transparency chunk out of place";
            }
            seen_alpha = true;
            const bool fits = (h.colour == grey && length == 2) ||
                              (h.colour == rgb && length == 6) ||
                              (h.colour == palette && length >= 1 && length <= h.palette.size());
            if (!fits) {
                return "corrupt PNG image: a transparency chunk of " + std::to_string(length) +
                       " bytes for this kind of image";
            }
            if (h.colour == palette) {
                h.palette_alpha.assign(body.begin(), body.end());
            } else {
                h.keyed = true;
                for (std::size_t c = 0; c < length / 2; ++c)
                    h.key[c] = be16(body, 2 * c);
            }
        } else if (type == "IDAT") {
            if (data_ended) return "corrupt PNG image: its image data chunks are not together";
            seen_data = true;
            h.data.append(body);
        } else if (type == "IEND") {
            break;
        } else if ((static_cast<unsigned char>(type[0]) & 0x20) == 0) {
            return "PNG image with a chunk " + text::quoted(type) +
                   " that a decoder must understand and none does";
        }
    }
    if (h.colour == palette && !seen_palette)
        return "corrupt PNG image: a palette image without a palette";
    return {};
}

// The filtered rows of every pass, inflated, exactly as long as the image needs.
std::string inflate_data(const Header& h, std::vector<Pass>& passes, std::string& raw) {
    const unsigned bits = channels_of(h.colour) * h.depth;
    std::size_t expected = 0;
    for (const Pass& p : passes) {
        const std::uint32_t w = cells(h.width, p.x0, p.dx);
        const std::uint32_t rows = cells(h.height, p.y0, p.dy);
        if (w > 0) expected += std::size_t{rows} * (1 + row_bytes(w, bits));
    }
    raw.assign(expected + 1, '\0');  // one byte more shows data beyond the image
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return "out of memory decoding a PNG image";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(h.data.data()));
    z.avail_in = static_cast<uInt>(h.data.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = static_cast<uInt>(raw.size());
    const int rc = inflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    const uInt left_in = z.avail_in;
    inflateEnd(&z);
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
        return "corrupt PNG image: broken compressed image data";
    }
    if (rc == Z_MEM_ERROR) return "out of memory decoding a PNG image";
    if (produced > expected) return "corrupt PNG image: more image data than its pixels";
    if (rc != Z_STREAM_END || produced < expected) {
        return "corrupt PNG image: its image data ends early";
    }
    if (left_in != 0) return "corrupt PNG image: bytes after its compressed image data";
    raw.resize(expected);
    return {};
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the row's filter in place, with the row above already undone (or none).
bool unfilter(unsigned filter, std::uint8_t* row, const std::uint8_t* above, std::size_t n,
              std::size_t step) {
    switch (filter) {
        case 0:
            return true;
        case 1:
            for (std::size_t i = step; i < n; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - step]);
            return true;
        case 2:
            if (above)
                for (std::size_t i = 0; i < n; ++i)
                    row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < n; ++i) {
                const int left = i >= step ? row[i - step] : 0;
                const int up = above ? above[i] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] + (left + up) / 2);
            }
            return true;
        case 4:
            for (std::size_t i = 0; i < n; ++i) {
                const int left = i >= step ? row[i - step] : 0;
                const int up = above ? above[i] : 0;
                const int corner = above && i >= step ? above[i - step] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] + paeth(left, up, corner));
            }
            return true;
        default:
            return false;
    }
}

// A sample as stored, 1 to 16 bits.
unsigned sample(const std::uint8_t* row, std::size_t index, unsigned depth) {
    if (depth == 8) return row[index];
    if (depth == 16) return (unsigned{row[2 * index]} << 8) | row[2 * index + 1];
    const std::size_t bit = index * depth;
    const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

std::uint32_t to8(unsigned v, unsigned depth) {
    if (depth == 16) return (v * 255 + 32895) >> 16;
    if (depth == 8) return v;
    return v * 255 / ((1u << depth) - 1);
}

// One pixel of the row as ARGB; false for a palette index past the palette.
bool pixel_of(const Header& h, const std::uint8_t* row, std::uint32_t x, std::uint32_t& out) {
    const unsigned d = h.depth;
    switch (h.colour) {
        case grey: {
            const unsigned g = sample(row, x, d);
            const std::uint32_t a = h.keyed && g == h.key[0] ? 0 : 255;
            const std::uint32_t v = to8(g, d);
            out = (a << 24) | (v << 16) | (v << 8) | v;
            return true;
        }
        case rgb: {
            const unsigned r = sample(row, 3 * std::size_t{x}, d);
            const unsigned g = sample(row, 3 * std::size_t{x} + 1, d);
            const unsigned b = sample(row, 3 * std::size_t{x} + 2, d);
            const bool key = h.keyed && r == h.key[0] && g == h.key[1] && b == h.key[2];
            out = (key ? 0u : 0xFF000000u) | (to8(r, d) << 16) | (to8(g, d) << 8) | to8(b, d);
            return true;
        }
        case palette: {
            const unsigned i = sample(row, x, d);
            if (i >= h.palette.size()) return false;
            const std::uint32_t a = i < h.palette_alpha.size() ? h.palette_alpha[i] : 255;
            out = (a << 24) | (h.palette[i] & 0xFFFFFF);
            return true;
        }
        case grey_alpha: {
            const std::uint32_t v = to8(sample(row, 2 * std::size_t{x}, d), d);
            const std::uint32_t a = to8(sample(row, 2 * std::size_t{x} + 1, d), d);
            out = (a << 24) | (v << 16) | (v << 8) | v;
            return true;
        }
        default: {
            const auto s = [&](std::size_t c) {
                return to8(sample(row, 4 * std::size_t{x} + c, d), d);
            };
            out = (s(3) << 24) | (s(0) << 16) | (s(1) << 8) | s(2);
            return true;
        }
    }
}

}  // namespace

Decoded decode(std::string_view bytes, int frames) {
    Decoded out;
    const binary::PngSize size = binary::check_png(bytes, frames);
    if (!size.problem.empty()) {
        out.problem = size.problem;
        return out;
    }
    Header h;
    if (std::string p = read_chunks(bytes, h); !p.empty()) {
        out.problem = std::move(p);
        return out;
    }
    std::vector<Pass> passes;
    if (h.interlaced) {
        passes.assign(k_adam7.begin(), k_adam7.end());
    } else {
        passes.push_back(k_whole);
    }
    std::string raw;
    if (std::string p = inflate_data(h, passes, raw); !p.empty()) {
        out.problem = std::move(p);
        return out;
    }
    Image& img = out.image;
    img.width = static_cast<int>(h.width);
    img.height = static_cast<int>(h.height);
    img.pixels.assign(std::size_t{h.width} * h.height, 0);
    const unsigned bits = channels_of(h.colour) * h.depth;
    const std::size_t step = std::max(1u, bits / 8);
    auto* data = reinterpret_cast<std::uint8_t*>(raw.data());
    std::uint32_t alpha_all = 0xFF000000u;
    for (const Pass& p : passes) {
        const std::uint32_t w = cells(h.width, p.x0, p.dx);
        const std::uint32_t rows = cells(h.height, p.y0, p.dy);
        if (w == 0 || rows == 0) continue;
        const std::size_t n = row_bytes(w, bits);
        const std::uint8_t* above = nullptr;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const unsigned filter = data[0];
            std::uint8_t* row = data + 1;
            if (!unfilter(filter, row, above, n, step)) {
                out.problem = "corrupt PNG image: a row with an unknown filter";
                return out;
            }
            std::uint32_t* dst = img.pixels.data() + std::size_t{p.y0 + r * p.dy} * h.width;
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint32_t argb = 0;
                if (!pixel_of(h, row, x, argb)) {
                    out.problem = "corrupt PNG image: a pixel past its palette of " +
                                  std::to_string(h.palette.size()) + " colours";
                    return out;
                }
                alpha_all &= argb;
                dst[p.x0 + x * p.dx] = argb;
            }
            above = row;
            data += 1 + n;
        }
    }
    img.opaque = (alpha_all & 0xFF000000u) == 0xFF000000u;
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
