/*
 * Turns the bit planes of one bank picture into opaque or transparent pixel words. load reads
 * header and planes at the file's position and leaves it at the next picture, so repeated calls
 * walk through a bank. The members are filled in only after decoding has succeeded.
 */
#include "game/zvornspr/zvornspr.h"

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "qz/vfs/io.h"

namespace brindle {

namespace {

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }

// Index bits 4, 2 and 1 stand for red, green and blue, and 8 for bright. Index 6 breaks the
// pattern: its green is 85, which makes brown.
constexpr std::array<uint32_t, 16> kPalette = {
    rgb(0, 0, 0),      rgb(0, 0, 170),    rgb(0, 170, 0),    rgb(0, 170, 170),
    rgb(170, 0, 0),    rgb(170, 0, 170),  rgb(170, 85, 0),   rgb(170, 170, 170),
    rgb(85, 85, 85),   rgb(85, 85, 255),  rgb(85, 255, 85),  rgb(85, 255, 255),
    rgb(255, 85, 85),  rgb(255, 85, 255), rgb(255, 255, 85), rgb(255, 255, 255),
};

}  // namespace

VornSprite::VornSprite(const qz::VFile &fl, bool withMask) { load(fl, withMask); }

void VornSprite::reset() noexcept {
  width = 0;
  height = 0;
  pixels.clear();
}

void VornSprite::load(const qz::VFile &fl, bool withMask) {
  reset();  // a failed read leaves no half picture behind
  const size_t wb = qz::readValueLE<uint8_t>(fl);
  const size_t h = qz::readValueLE<uint8_t>(fl);
  const size_t planeSize = wb * h;
  std::vector<uint8_t> planes(planeSize * 5, 0xFF);  // an unmasked bank: every pixel opaque
  // Without a mask only four planes are read, and the fifth keeps its 0xFF filling.
  qz::rawReadExact(fl, std::span<uint8_t>(planes.data(), planeSize * (withMask ? 5 : 4)));

  const size_t w = wb * 8;
  std::vector<uint32_t> out(w * h);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const size_t off = y * wb + x / 8;
      const unsigned shift = 7u - static_cast<unsigned>(x % 8);
      // For x = 13, y = 0 this is byte 1 of the plane, shifted right by 2.
      auto bit = [&](size_t plane) { return (planes[plane * planeSize + off] >> shift) & 1u; };
      const unsigned index = (bit(0) << 3) | (bit(1) << 2) | (bit(2) << 1) | bit(3);
      out[y * w + x] = bit(4) ? kPalette[index] : 0u;
    }
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  pixels = std::move(out);
}

uint32_t VornSprite::getPixel(int x, int y) const noexcept {
  // Also covers an empty picture, where width or height is 0.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

}  // namespace brindle
