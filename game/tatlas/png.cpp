/*
 * Converts between PNG data and RGBA pixel words through libpng's simplified interface. Reading
 * takes two steps over one png_image, first the header for the size, then the pixels; writing
 * works on a copy of the caller's words. Both directions zero the png_image and set its version
 * before the first libpng call, and both report libpng's failures by a throwing helper.
 */
#include "game/tatlas/png.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace brindle {

namespace {
[[noreturn]] void pngFailure(const char *what, const png_image &image) {
  throw std::runtime_error(std::string(what) + ": " + image.message);
}
}  // namespace

PngPicture decodePng(std::span<const uint8_t> data) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) pngFailure("invalid PNG", image);
  image.format = PNG_FORMAT_RGBA;
  PngPicture pic;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.pixels.resize(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pic.pixels.data(), 0, nullptr)) {
    // This releases libpng's internal state; the message is an array inside png_image itself, so
    // it can still be read for the throw.
    png_image_free(&image);
    pngFailure("invalid PNG", image);
  }
  return pic;
}

void writePngFile(const std::string &fileName, std::span<const uint32_t> pixels, int w, int h, bool opaque) {
  // A longer array passes, and its first w * h words are written.
  if (w <= 0 || h <= 0 || pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
    throw std::runtime_error("can't write PNG '" + fileName + "': bad picture size");
  std::vector<uint32_t> copy(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(w) * h);
  if (opaque)
    for (uint32_t &p : copy) p |= 0xFF000000u;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, fileName.c_str(), 0, copy.data(), 0, nullptr))
    pngFailure(("can't write PNG '" + fileName + "'").c_str(), image);
}

}  // namespace brindle
