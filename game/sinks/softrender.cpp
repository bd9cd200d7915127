/*
 * Paints draw calls into a row-major array of 320 by 200 pixel words. picture and fillRect send
 * their pixels through put, which clips and then replaces or blends, so later calls paint over
 * earlier ones. Channel arithmetic is in integers, rounded to nearest.
 */
#include "game/sinks/softrender.h"

#include <algorithm>

#include "game/tatlas/png.h"
#include "game/tatlas/tatlas.h"

namespace brindle {

namespace {

uint32_t channel(uint32_t word, int i) { return (word >> (8 * i)) & 0xFFu; }

// Texel times colour, per channel, as fixed-function texturing does it.
uint32_t modulate(uint32_t texel, uint32_t colour) {
  // A shortcut with the same result as the loop, since (t * 255 + 127) / 255 is t.
  if (colour == kWhite) return texel;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) out |= ((channel(texel, i) * channel(colour, i) + 127) / 255) << (8 * i);
  return out;
}

uint32_t blendOver(uint32_t src, uint32_t dst) {
  const uint32_t a = channel(src, 3);
  if (a == 255) return src;
  if (a == 0) {
    // The alpha channel still blends: 0 * 0 + dst * 1 leaves dst.
    return dst;
  }
  uint32_t out = 0;
  // Alpha is blended like the colours: 128 over 255 gives (128 * 128 + 255 * 127 + 127) / 255 =
  // 191, so an opaque screen pixel can end up less than opaque.
  for (int i = 0; i < 4; ++i) out |= ((channel(src, i) * a + channel(dst, i) * (255 - a) + 127) / 255) << (8 * i);
  return out;
}

}  // namespace

SoftwareRenderer::SoftwareRenderer() : pixels_(static_cast<size_t>(kWidth) * kHeight, 0) {}

void SoftwareRenderer::clear() { std::fill(pixels_.begin(), pixels_.end(), 0u); }

void SoftwareRenderer::put(int x, int y, uint32_t src, Blend blend) {
  // Has to come before the index is formed: x = 320 would otherwise land on the start of the next
  // row.
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
  uint32_t &dst = pixels_[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
  dst = blend == Blend::Off ? src : blendOver(src, dst);
}

void SoftwareRenderer::picture(const AtlasItem &item, int x, int y, uint32_t colour, Blend blend) {
  for (int v = 0; v < item.rect.h; ++v)
    for (int u = 0; u < item.rect.w; ++u) put(x + u, y + v, modulate(item.getPixel(u, v), colour), blend);
}

void SoftwareRenderer::fillRect(int x, int y, int w, int h, uint32_t colour) {
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) put(x + u, y + v, colour, Blend::Off);
}

uint32_t SoftwareRenderer::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
  return pixels_[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
}

// The last argument makes the file opaque; the pixels in memory keep their alpha.
void SoftwareRenderer::savePng(const std::string &fileName) const {
  writePngFile(fileName, pixels_, kWidth, kHeight, true);
}

}  // namespace brindle
