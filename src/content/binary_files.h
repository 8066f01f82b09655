// Structure checks of the pack's binary files, on their bytes: enough that what the loader
// accepts the decoders open, and that no header asks a decoder for more than the layout shows.
#pragma once

#include <string>
#include <string_view>

namespace lirik::content::binary {

// No image of the catalogue is larger: frames of at most the 850 x 500 layout, at most eight
// of them side by side.
inline constexpr int k_max_frame_width = 850;
inline constexpr int k_max_image_height = 500;
inline constexpr int k_max_frames = 8;

struct PngSize {
    int width = 0;
    int height = 0;
    std::string problem;  // empty when every chunk is whole and the size fits
};

// Walks every chunk of a PNG file: signature, IHDR first, CRCs, image data, IEND last. An image
// of `frames` frames may be at most `frames` x 850 pixels wide.
PngSize check_png(std::string_view bytes, int frames);

// Checks that the bytes are a TrueType or OpenType font whose tables lie inside the file.
std::string check_font(std::string_view bytes);

}  // namespace lirik::content::binary
