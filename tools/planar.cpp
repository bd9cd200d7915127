/*
 * Converts banks between one palette index per pixel and the planar bytes of the compiled files,
 * and supplies the 16 colours. A compiled picture is two bytes, width / 8 and height, followed by
 * four colour planes and, in masked banks, a mask plane. Neither the picture count nor the mask
 * flag is stored, so decoding must be told about the mask and counts pictures by reading to the
 * end.
 */
#include "tools/planar.h"

#include <stdexcept>

namespace datac {

const Rgb& paletteColour(int index) {
  static const Rgb pal[16] = {
      {0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
      {170, 0, 0},    {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
      {85, 85, 85},   {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
  };
  // The mask keeps any index inside the table, but kTransparent would come out as 15, white, so
  // callers deal with transparency first.
  return pal[index & 15];
}

// The width must be a multiple of 8, and both header values must fit in a byte.
std::vector<uint8_t> encodeBank(const Bank& bank) {
  const Geometry& g = bank.geometry;
  const int wb = g.width / 8;
  const int planes = g.masked ? 5 : 4;
  const size_t planeSize = static_cast<size_t>(wb) * static_cast<size_t>(g.height);
  std::vector<uint8_t> out;
  // An opaque 16x16 picture takes 2 + 4 * 32 = 130 bytes, a masked one 162.
  out.reserve(bank.pictures.size() * (2 + planes * planeSize));
  for (const Picture& pic : bank.pictures) {
    out.push_back(static_cast<uint8_t>(wb));
    out.push_back(static_cast<uint8_t>(g.height));
    for (int plane = 0; plane < planes; ++plane) {
      // Plane 0 carries the most significant index bit; the fifth plane is the mask.
      const int bit = plane < 4 ? 8 >> plane : 0;
      for (int y = 0; y < g.height; ++y) {
        for (int xb = 0; xb < wb; ++xb) {
          uint8_t byte = 0;
          for (int k = 0; k < 8; ++k) {
            const int8_t p = pic.pixels[static_cast<size_t>(y * g.width + xb * 8 + k)];
            // kTransparent is -1 with all bits set, so without the sign test it would fill the
            // colour planes. Colour 6, binary 0110, sets its bit in planes 1 and 2 only.
            const bool set = plane < 4 ? (p >= 0 && (p & bit) != 0) : p >= 0;
            if (set) byte |= static_cast<uint8_t>(0x80 >> k);
          }
          out.push_back(byte);
        }
      }
    }
  }
  return out;
}

Bank decodeBank(const std::vector<uint8_t>& data, bool masked) {
  Bank bank;
  bank.geometry.masked = masked;
  size_t pos = 0;
  const int planes = masked ? 5 : 4;
  // Every pass consumes at least the two header bytes, so the loop ends even on a picture of size
  // zero.
  while (pos < data.size()) {
    if (data.size() - pos < 2) throw std::runtime_error("bank ends inside a picture header");
    const int wb = data[pos];
    const int h = data[pos + 1];
    pos += 2;
    const size_t planeSize = static_cast<size_t>(wb) * static_cast<size_t>(h);
    // `pos` never passes the end of the data, so this subtraction can't wrap around.
    if (data.size() - pos < planeSize * static_cast<size_t>(planes)) {
      throw std::runtime_error("bank ends inside a picture");
    }
    Picture pic;
    const int w = wb * 8;
    pic.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t off = static_cast<size_t>(y * wb + x / 8);
        const int shift = 7 - (x % 8);
        int idx = 0;
        for (int plane = 0; plane < 4; ++plane) {
          // Planes are read most significant first, so bits 0, 1, 1, 0 build up as 0, 1, 3, 6.
          idx = idx * 2 + ((data[pos + plane * planeSize + off] >> shift) & 1);
        }
        bool opaque = true;
        if (masked) opaque = ((data[pos + 4 * planeSize + off] >> shift) & 1) != 0;
        // Where the mask bit is clear, the colour bits are dropped.
        pic.pixels[static_cast<size_t>(y * w + x)] = opaque ? static_cast<int8_t>(idx) : kTransparent;
      }
    }
    pos += planeSize * static_cast<size_t>(planes);
    pic.given = true;
    if (bank.pictures.empty()) {
      bank.geometry.width = w;
      bank.geometry.height = h;
    }
    bank.pictures.push_back(std::move(pic));
  }
  bank.geometry.count = static_cast<int>(bank.pictures.size());
  return bank;
}

}  // namespace datac
