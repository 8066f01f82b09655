// The pack's one PNG decoder, over libpng: the loader decodes every image with it, so an image it
// accepts is one the renderer draws, and the renderer decodes with it again at draw time. Every
// colour type, bit depth and interlacing decodes to 8-bit ARGB with the transparency the file
// gives (an alpha channel, or a transparent colour or palette entries). Samples are drawn as
// stored: the colour-space chunks (gamma, chromaticity, profiles) are not applied. An index past
// a short palette is opaque black, as libpng reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/pack.h"

namespace lirik::content::png {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row, not premultiplied
    bool opaque = true;                 // every pixel's alpha is 255
};

struct Decoded {
    Image image;
    std::string problem;  // empty when the whole image decoded
};

// Decodes a PNG file whose frames stand side by side, under the size rules of check_png.
Decoded decode(std::string_view bytes, int frames);

// Opens an image of a loaded pack as the loader vets it (content::PackFile) and decodes it; the
// problem names the file. An image whose size is no longer the one loaded is refused too.
Decoded decode_image(const ImageDef& image);

}  // namespace lirik::content::png
