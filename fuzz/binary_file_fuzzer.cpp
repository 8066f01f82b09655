// The structure checks of images and fonts, and the image decoder, on the input's bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "content/binary_files.h"
#include "content/png_image.h"

#if !LIRIK_FUZZ_FONT
namespace {

std::uint32_t be32(std::string_view bytes, std::size_t at) {
    const auto b = [&](std::size_t k) {
        return std::uint32_t{static_cast<unsigned char>(bytes[at + k])};
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// Every whole chunk's checksum made right, so that a mutation inside a chunk reaches the decoder
// instead of stopping at the structure check.
void fix_checksums(std::string& png) {
    std::size_t at = 8;
    while (png.size() >= at + 12) {
        const std::uint32_t length = be32(png, at);
        if (length > png.size() - at - 12) return;
        const auto* typed = reinterpret_cast<const Bytef*>(png.data() + at + 4);
        const auto crc = static_cast<std::uint32_t>(::crc32(0, typed, 4 + length));
        for (int k = 0; k < 4; ++k)
            png[at + 8 + length + static_cast<std::size_t>(k)] =
                static_cast<char>(crc >> (24 - 8 * k));
        at += 12 + std::size_t{length};
    }
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
#if LIRIK_FUZZ_FONT
    (void)lirik::content::binary::check_font(bytes);
#else
    // A PNG file of one frame (the seeds), or a byte and then a file: the byte's last digit the
    // frame count, out of range on purpose too, and from 100 up the checksums left as they come.
    int frames = 1;
    bool as_they_come = false;
    if (!bytes.starts_with("\x89PNG\r\n\x1A\n") && !bytes.empty()) {
        frames = data[0] % 10;
        as_they_come = data[0] >= 100;
        bytes.remove_prefix(1);
    }
    std::string file(bytes);
    if (!as_they_come) fix_checksums(file);
    const auto png = lirik::content::binary::check_png(file, frames);
    if (png.problem.empty() &&
        (png.width < 1 || png.width > 8 * 850 || png.height < 1 || png.height > 500)) {
        __builtin_trap();  // accepted a size no image of the catalogue has
    }
    // What the structure check refuses the decoder refuses; what it decodes has every pixel, and
    // is opaque exactly when every pixel is.
    const auto decoded = lirik::content::png::decode(file, frames);
    if (!png.problem.empty() && decoded.problem.empty()) __builtin_trap();
    if (decoded.problem.empty()) {
        const auto& image = decoded.image;
        if (image.pixels.size() !=
            static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height)) {
            __builtin_trap();
        }
        bool opaque = true;
        for (const std::uint32_t p : image.pixels)
            opaque = opaque && (p >> 24) == 0xFF;
        if (opaque != image.opaque) __builtin_trap();
    }
#endif
    return 0;
}
