// Pictures decoded from bank bytes written here by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/zvornspr/zvornspr.h"
#include "qz/vfs/error.h"
#include "qz/vfs/memstream.h"

namespace {

using brindle::VornSprite;
using Bytes = std::vector<uint8_t>;

// The whole word is 0, colour included, which keeps a transparent pixel distinct from opaque
// black, 0xFF000000.
constexpr uint32_t kTransparent = 0;

// The EGA palette as pixel words (bytes red, green, blue, alpha in memory).
constexpr uint32_t kEga[16] = {
    0xFF000000u, 0xFFAA0000u, 0xFF00AA00u, 0xFFAAAA00u, 0xFF0000AAu, 0xFFAA00AAu, 0xFF0055AAu, 0xFFAAAAAAu,
    0xFF555555u, 0xFFFF5555u, 0xFF55FF55u, 0xFFFFFF55u, 0xFF5555FFu, 0xFFFF55FFu, 0xFF55FFFFu, 0xFFFFFFFFu,
};

// A temporary passed in here lives until the end of the full expression, long enough for the
// sprite constructor around it to finish reading.
qz::VFile memFile(const Bytes &b) { return qz::makeMemoryVFile(std::span<const uint8_t>(b), "test.spr"); }

// One 8-pixel row (W = 1, H = 1) whose pixels carry the given palette indices; `mask` is the
// plane-4 byte, left out for a bank without masks.
Bytes rowPicture(const int (&idx)[8], int mask = -1) {
  // The header is followed by four empty plane bytes. Plane 0 carries the index bit worth 8: index
  // 12 at x = 1 sets bit 0x40 in planes 0 and 1.
  Bytes b = {1, 1, 0, 0, 0, 0};
  for (int x = 0; x < 8; ++x) {
    for (int plane = 0; plane < 4; ++plane) {
      if (idx[x] & (8 >> plane)) b[2 + plane] |= static_cast<uint8_t>(0x80 >> x);
    }
  }
  // Only a negative value means no mask byte; 0 is a real mask that hides the whole row.
  if (mask >= 0) b.push_back(static_cast<uint8_t>(mask));
  return b;
}

std::vector<uint32_t> row(const VornSprite &s, int y) {
  std::vector<uint32_t> r;
  for (int x = 0; x < s.width; ++x) r.push_back(s.getPixel(x, y));
  return r;
}

// The bytes are given literally instead of through rowPicture, so a wrong bit or plane order
// shared by that helper and the decoder cannot go unnoticed.
TEST(VornSprite, PlaneBytesWrittenOut) {
  // Plane bits, leftmost pixel first: p0 = 1100 0000, p1 = 1010 0000, p2 = 0110 0000,
  // p3 = 0001 0001: indices 12, 10, 6, 1, 0, 0, 0, 1.
  const Bytes b = {1, 1, 0xC0, 0xA0, 0x60, 0x11};
  const VornSprite s(memFile(b), false);
  EXPECT_EQ(s.width, 8);
  EXPECT_EQ(s.height, 1);
  EXPECT_EQ(row(s, 0), (std::vector<uint32_t>{kEga[12], kEga[10], kEga[6], kEga[1], kEga[0], kEga[0], kEga[0],
                                              kEga[1]}));
}

TEST(VornSprite, EveryPaletteIndexDecodesToItsColour) {
  const int lo[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int hi[8] = {8, 9, 10, 11, 12, 13, 14, 15};
  // A row holds eight pixels, so two pictures are needed to cover the 16 indices.
  for (const auto *idx : {&lo, &hi}) {
    const VornSprite s(memFile(rowPicture(*idx)), false);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(s.getPixel(x, 0), kEga[(*idx)[x]]) << "index " << (*idx)[x];
  }
}

TEST(VornSprite, MaskBitsChooseOpaqueOrTransparent) {
  // Index 0 is among the pixels because opaque black and transparent must come out different. Mask
  // 0xA5 is 1010 0101, so x = 0, 2, 5 and 7 stay opaque.
  const int idx[8] = {0, 15, 4, 4, 9, 0, 2, 7};
  const struct {
    int mask;
    const char *what;
  } cases[] = {{0x00, "all clear"}, {0xFF, "all set"}, {0xA5, "mixed"}, {0x01, "rightmost only"}};
  for (const auto &c : cases) {
    const VornSprite s(memFile(rowPicture(idx, c.mask)), true);
    for (int x = 0; x < 8; ++x) {
      const bool opaque = (c.mask >> (7 - x)) & 1;
      EXPECT_EQ(s.getPixel(x, 0), opaque ? kEga[idx[x]] : kTransparent) << c.what << ", x " << x;
    }
  }
}

TEST(VornSprite, WithoutMaskIndexZeroIsOpaqueBlack) {
  // Without a mask plane, the colour index alone must not make a pixel transparent.
  const int zeros[8] = {};
  const VornSprite s(memFile(rowPicture(zeros)), false);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(s.getPixel(x, 0), 0xFF000000u);
}

// 32 by 8: four bytes per plane row; the pixel (x, y) lives in byte y * 4 + x / 8, bit 7 - x % 8.
TEST(VornSprite, WidePictureAddressesBytesByColumn) {
  const int W = 4, H = 8;
  for (const int x : {0, 7, 8, 13, 24, 31}) {
    for (const int y : {0, 5, 7}) {
      // Header and five planes of 32 bytes, 162 in all. For x = 13, y = 5 the offset is 5 * 4 + 1
      // = 21 and the bit 0x04, set in bytes 119 (plane 3) and 151 (mask).
      Bytes b(2 + 5 * W * H, 0);
      b[0] = W;
      b[1] = H;
      const size_t off = static_cast<size_t>(y * W + x / 8);
      b[2 + 3 * W * H + off] = static_cast<uint8_t>(0x80 >> (x % 8));  // plane 3: index 1
      b[2 + 4 * W * H + off] = static_cast<uint8_t>(0x80 >> (x % 8));  // mask: only this pixel
      const VornSprite s(memFile(b), true);
      ASSERT_EQ(s.width, 32);
      ASSERT_EQ(s.height, 8);
      // All 256 pixels are read back, so a bit that lands in a wrong column or row is caught as
      // well as a missing one.
      for (int yy = 0; yy < H; ++yy) {
        for (int xx = 0; xx < 32; ++xx) {
          EXPECT_EQ(s.getPixel(xx, yy), (xx == x && yy == y) ? kEga[1] : kTransparent)
              << "set (" << x << ", " << y << "), read (" << xx << ", " << yy << ")";
        }
      }
    }
  }
}

TEST(VornSprite, GetPixelOutsideIsTransparent) {
  const int white[8] = {15, 15, 15, 15, 15, 15, 15, 15};
  const VornSprite s(memFile(rowPicture(white)), false);
  const struct {
    int x, y;
  } outside[] = {{8, 0}, {-1, 0}, {0, 1}, {0, -1}, {1000000, 0}, {0, -1000000}};
  for (const auto &p : outside) EXPECT_EQ(s.getPixel(p.x, p.y), kTransparent) << p.x << ", " << p.y;
  // The last column still counts as inside.
  EXPECT_EQ(s.getPixel(7, 0), kEga[15]);
}

TEST(VornSprite, PicturesFollowEachOtherUpToTheEnd) {
  const int a[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const int b[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  Bytes bank = rowPicture(a, 0xFF);
  const Bytes second = rowPicture(b, 0x0F);
  bank.insert(bank.end(), second.begin(), second.end());
  const qz::VFile f = memFile(bank);
  VornSprite s(f, true);
  // One masked 8 by 1 picture takes 2 + 5 = 7 bytes, so the second one starts at offset 7.
  EXPECT_EQ(f.tell(), 7);
  EXPECT_EQ(s.getPixel(0, 0), kEga[1]);
  s.load(f, true);
  EXPECT_EQ(f.tell(), f.size());
  // The second mask, 0x0F, hides x = 0 to 3 and shows 4 to 7. It also proves that load replaced
  // the old picture, whose pixel 0 was opaque.
  EXPECT_EQ(s.getPixel(0, 0), kTransparent);
  EXPECT_EQ(s.getPixel(7, 0), kEga[2]);
}

TEST(VornSprite, ZeroWidthOrHeightGivesAnEmptyPicture) {
  for (const Bytes &b : {Bytes{0, 5}, Bytes{3, 0}, Bytes{0, 0}}) {
    const qz::VFile f = memFile(b);
    const VornSprite s(f, true);
    // The header's size is kept even when there are no pixels: {3, 0} gives width 24 and height 0,
    // and only the two header bytes are consumed.
    EXPECT_EQ(s.width, 8 * b[0]);
    EXPECT_EQ(s.height, b[1]);
    EXPECT_TRUE(s.pixels.empty());
    EXPECT_EQ(s.getPixel(0, 0), kTransparent);
    EXPECT_EQ(f.tell(), 2);
  }
}

TEST(VornSprite, ResetEmptiesThePicture) {
  const int idx[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  VornSprite s(memFile(rowPicture(idx)), false);
  s.reset();
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 0);
  EXPECT_TRUE(s.pixels.empty());
  EXPECT_EQ(s.getPixel(0, 0), kTransparent);
}

// A bank cut anywhere inside a picture (the header included) fails with "read error" and leaves
// the sprite empty, even one that held a picture before.
TEST(VornSprite, CutPictureFailsAndLeavesTheSpriteEmpty) {
  // Width byte 2 and height 3 make planes of 6 bytes, 32 bytes with the mask. The filler value is
  // irrelevant, since no load here may succeed.
  Bytes full(2 + 5 * 2 * 3, 0x5A);
  full[0] = 2;
  full[1] = 3;
  for (const bool withMask : {false, true}) {
    // 26 bytes without a mask and 32 with one; each shorter length, 0 included, must fail.
    const size_t need = 2 + (withMask ? 5u : 4u) * 6u;
    for (size_t len = 0; len < need; ++len) {
      const int idx[8] = {9, 9, 9, 9, 9, 9, 9, 9};
      // The sprite starts with a valid picture, so the checks below prove that a failed load
      // clears the old contents.
      VornSprite s(memFile(rowPicture(idx)), false);
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
      try {
        s.load(memFile(cut), withMask);
        ADD_FAILURE() << "no failure for " << len << " bytes, mask " << withMask;
      } catch (const qz::VFSException &e) {
        EXPECT_NE(std::string(e.what()).find("read error"), std::string::npos) << e.what();
      }
      EXPECT_EQ(s.width, 0) << len;
      EXPECT_EQ(s.height, 0) << len;
      EXPECT_TRUE(s.pixels.empty()) << len;
    }
  }
}

// The mask plane is not read from a bank without masks: its bytes start the next picture.
TEST(VornSprite, UnmaskedPictureReadsFourPlanes) {
  // The last byte is plane 3, worth 1, which gives index 1 throughout. A decoder that wanted a
  // fifth plane would run past the end.
  const Bytes b = {1, 1, 0, 0, 0, 0xFF};
  const qz::VFile f = memFile(b);
  const VornSprite s(f, false);
  EXPECT_EQ(f.tell(), f.size());
  EXPECT_EQ(s.getPixel(0, 0), kEga[1]);
}

}  // namespace
