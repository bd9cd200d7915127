#pragma once
// A draw sink that paints the 320 by 200 logical screen into memory, the way the OpenGL path
// puts it on the window: nearest texel sampling, each texel multiplied by the call's colour,
// and the standard alpha blend (source alpha, one minus source alpha, on every channel). With
// blending off a quad's texels, alpha included, replace the screen. brindlesim renders its
// frames here and writes them as PNG files; tests look at single pixels.
//
// Rules: main thread only. Drawing outside the screen is clipped. Pixel words as in the
// atlas (red in bits 0..7, alpha in 24..31).

#include <cstdint>
#include <string>
#include <vector>

#include "game/sinks/draw.h"

namespace brindle {

class SoftwareRenderer : public DrawSink {
public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  SoftwareRenderer();
  void clear() override;
  void picture(const AtlasItem &item, int x, int y, uint32_t colour, Blend blend) override;
  void fillRect(int x, int y, int w, int h, uint32_t colour) override;

  uint32_t pixel(int x, int y) const;
  const std::vector<uint32_t> &pixels() const { return pixels_; }
  // The screen as an opaque RGBA PNG file; throws std::runtime_error when it cannot be written.
  void savePng(const std::string &fileName) const;

private:
  void put(int x, int y, uint32_t src, Blend blend);
  std::vector<uint32_t> pixels_;
};

}  // namespace brindle
