// The structure checks of images and fonts, and the image decoder, on the input's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/binary_files.h"
#include "content/png_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
#if LIRIK_FUZZ_FONT
    (void)lirik::content::binary::check_font(bytes);
#else
    // The first byte the frame count, out of range on purpose too; the rest the file.
    const int frames = size > 0 ? data[0] % 10 : 1;
    const auto png = lirik::content::binary::check_png(bytes.substr(size > 0 ? 1 : 0), frames);
    if (png.problem.empty() &&
        (png.width < 1 || png.width > 8 * 850 || png.height < 1 || png.height > 500)) {
        __builtin_trap();  // accepted a size no image of the catalogue has
    }
    // What the structure check refuses the decoder refuses; what it decodes has every pixel.
    const auto decoded = lirik::content::png::decode(bytes.substr(size > 0 ? 1 : 0), frames);
    if (!png.problem.empty() && decoded.problem.empty()) __builtin_trap();
    if (decoded.problem.empty() &&
        decoded.image.pixels.size() !=
            static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height)) {
        __builtin_trap();
    }
#endif
    return 0;
}
