// Hand-built PNG files: chunks with valid checksums around whatever body a test needs.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lirik::testing {

// The CRC-32 of hand-built PNG chunks, from zlib rather than the code under test.
inline std::uint32_t png_crc32(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

inline std::string png_chunk(std::string_view type, std::string_view body) {
    const std::string typed = std::string(type) + std::string(body);
    return be32(static_cast<std::uint32_t>(body.size())) + typed + be32(png_crc32(typed));
}

// A header chunk's body: size, bit depth, colour type, interlacing.
inline std::string png_header(std::uint32_t width, std::uint32_t height, int depth, int colour,
                              bool interlaced = false) {
    return be32(width) + be32(height) + static_cast<char>(depth) + static_cast<char>(colour) +
           std::string(2, '\0') + static_cast<char>(interlaced ? 1 : 0);
}

// The signature, a header chunk, the chunks given, the end chunk.
inline std::string png_file(std::string_view header, std::string_view chunks) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) + std::string(chunks) +
           png_chunk("IEND", "");
}

// The compressed image data of `rows` unfiltered rows of `row_bytes` bytes of `fill`.
inline std::string png_rows(std::size_t rows, std::size_t row_bytes, char fill = '\0') {
    std::string raw;
    for (std::size_t r = 0; r < rows; ++r)
        raw += '\0' + std::string(row_bytes, fill);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

}  // namespace lirik::testing
