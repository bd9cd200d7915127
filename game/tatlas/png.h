#pragma once
// PNG pictures in and out, as RGBA pixel words (red in the low byte). libpng reports errors
// through its own long jump; these functions use its simplified interface, which keeps that
// jump inside the library, and turn every failure into a std::runtime_error with libpng's
// message, so no jump ever crosses C++ frames.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brindle {

struct PngPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // row-major, row 0 at the top
};

// Decodes a PNG file image of any colour type into RGBA. Throws on damaged data.
PngPicture decodePng(std::span<const uint8_t> data);
// Writes w by h RGBA words; with `opaque` every alpha byte is written as 255.
void writePngFile(const std::string &fileName, std::span<const uint32_t> pixels, int w, int h, bool opaque);

}  // namespace brindle
