// The pack's one PNG decoder, over libpng: the loader decodes every image with it, so an image it
// accepts is one the renderer draws, and the renderer decodes with it again at draw time. Every
// colour type, bit depth and interlacing decodes to 8-bit ARGB with the transparency the file
// gives (an alpha channel, or a transparent colour or palette entries). Samples are drawn as
// stored: the colour-space chunks (gamma, chromaticity, profiles) are not applied. An index past
// a short palette is opaque black, as libpng reads it.
#pragma once

#include <cstdint>
#include <memory>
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

// Decodes as decode() does, a few rows at a time, for a caller that gives its thread back between
// steps: the same pixels, the same problems.
class StepDecoder {
  public:
    StepDecoder(std::string bytes, int frames);       // keeps the bytes
    StepDecoder(std::string_view bytes, int frames);  // the bytes outlive the decoder
    ~StepDecoder();
    StepDecoder(const StepDecoder&) = delete;
    StepDecoder& operator=(const StepDecoder&) = delete;

    // Decodes up to `rows` more rows (the header, the first time); true once the image is
    // decoded or refused, and take() has it.
    bool step(int rows);
    Decoded take();

    struct Source;

  private:
    void start(std::string_view bytes, int frames);
    bool begin();
    bool read_rows(int rows);

    std::string m_owned;
    std::unique_ptr<Source> m_source;
    // The rows are read into a buffer of their own, left unfilled: every pixel is written by
    // the time the image is whole.
    std::unique_ptr<std::uint32_t[]> m_pixels;
    std::vector<unsigned char*> m_rows;
    Decoded m_out;
    int m_width = 0, m_height = 0;
    int m_passes = 1, m_pass = 0, m_row = 0;
    bool m_done = false;
};

// Opens an image of a loaded pack as the loader vets it (content::PackFile) and decodes it; the
// problem names the file. An image whose size is no longer the one loaded is refused too.
Decoded decode_image(const ImageDef& image);
// Its two halves, for a caller that decodes in steps between them: the file's bytes, or the
// problem naming the file; then a decoded image's problem named for the file, or the size
// refused if it changed.
std::string read_image(const ImageDef& image, std::string& bytes);
void vet_decoded(const ImageDef& image, Decoded& decoded);

}  // namespace lirik::content::png
