#pragma once
// One picture of a planar sprite or tile bank, decoded into RGBA pixel words.
//
// A bank file is pictures back to back up to its end. A picture is a width byte (in units of 8
// pixels), a height byte, then four colour planes and, in masked banks, a mask plane; each
// plane is height rows of width bytes, the leftmost pixel of a byte in its top bit. The four
// colour bits (plane 0 worth 8 down to plane 3 worth 1) index the 16-colour EGA palette; a
// clear mask bit makes the pixel transparent.

#include <cstdint>
#include <vector>

#include "qz/vfs/vfile.h"

namespace brindle {

class VornSprite {
public:
  VornSprite() = default;
  // Reads one picture at the file's current position.
  VornSprite(const qz::VFile &fl, bool withMask);

  // Replaces the picture with the next one of the file. A file that ends inside the picture
  // throws the file system's "read error" and leaves the sprite empty.
  void load(const qz::VFile &fl, bool withMask);

  // A pixel word (red in the low byte, alpha in the high byte); 0, transparent, outside.
  uint32_t getPixel(int x, int y) const noexcept;

  void reset() noexcept;

  int width = 0;                 // pixels, a multiple of 8
  int height = 0;                // rows
  std::vector<uint32_t> pixels;  // row-major, width * height words
};

}  // namespace brindle
