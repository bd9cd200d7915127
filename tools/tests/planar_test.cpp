/*
 * Checks the byte layout that encodeBank writes and decodeBank reads: a picture is its width in
 * bytes and its row count, then four colour planes from bit 8 down to bit 1, then a mask plane if
 * the bank has transparency. Most layout tests set a few pixels and look for the bits they should
 * produce, and one runs both directions against each other. The last two tests cover the palette
 * and the contact sheet drawn from a bank.
 */
#include <gtest/gtest.h>

#include "tools/image.h"
#include "tools/planar.h"

using namespace datac;

TEST(Planar, PlaneOrderBitOrderAndMask) {
  Bank b = emptyBank(Geometry{8, 1, 1, true});
  // Index 9 (bits 8 and 1) leftmost, index 6 (bits 4 and 2) next, transparent at the right end.
  b.pictures[0].pixels = {9, 6, 0, 0, 0, 0, 0, kTransparent};
  const std::vector<uint8_t> data = encodeBank(b);
  // 9 is 8 + 1, so the first and fourth planes get 0x80; 6 is 4 + 2, so the second and third get
  // 0x40. The mask 0xFE has a set bit for each opaque pixel and a clear one for the last.
  const std::vector<uint8_t> want = {1, 1, 0x80, 0x40, 0x40, 0x80, 0xFE};
  EXPECT_EQ(data, want);
}

TEST(Planar, OpaqueBanksHaveFourPlanes) {
  Bank b = emptyBank(Geometry{16, 2, 3, false});
  b.pictures[1].pixels[17] = 15;  // row 1, x 1
  const std::vector<uint8_t> data = encodeBank(b);
  ASSERT_EQ(data.size(), 3u * (2 + 4 * 2 * 2));
  const size_t pic1 = 2 + 16;
  EXPECT_EQ(data[pic1], 2);  // width in bytes
  EXPECT_EQ(data[pic1 + 1], 2);
  // A plane takes 2 rows of 2 bytes, so row 1 starts at offset 2, and colour 15 sets the same bit
  // in all four planes.
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(data[pic1 + 2 + plane * 4 + 2], 0x40) << plane;
}

TEST(Planar, ThirtyTwoPixelRowsUseFourBytes) {
  Bank b = emptyBank(Geometry{32, 1, 1, true});
  b.pictures[0].pixels[25] = 1;  // byte 3, bit 6
  const std::vector<uint8_t> data = encodeBank(b);
  ASSERT_EQ(data.size(), 2u + 5 * 4);
  EXPECT_EQ(data[0], 4);
  EXPECT_EQ(data[2 + 3 * 4 + 3], 0x40);  // plane 3 holds the 1 bit
  EXPECT_EQ(data[2 + 4 * 4 + 3], 0x40);  // mask
  EXPECT_EQ(data[2 + 4 * 4 + 0], 0x00);
}

TEST(Planar, DecodeReversesEncode) {
  Bank b = emptyBank(Geometry{16, 3, 2, true});
  for (size_t i = 0; i < b.pictures[1].pixels.size(); ++i) {
    b.pictures[1].pixels[i] = static_cast<int8_t>(i % 17) - 1;
  }
  // The caller passes only the mask flag. The size and count come from the data: 2 + 5 * 2 * 3 =
  // 32 bytes a picture, 64 in all, so 2 pictures.
  const Bank d = decodeBank(encodeBank(b), true);
  ASSERT_EQ(d.pictures.size(), 2u);
  EXPECT_EQ(d.geometry.width, 16);
  EXPECT_EQ(d.geometry.height, 3);
  EXPECT_EQ(d.pictures[1].pixels, b.pictures[1].pixels);
  EXPECT_EQ(d.pictures[0].pixels, b.pictures[0].pixels);
}

TEST(Planar, DecodeRejectsATruncatedPicture) {
  Bank b = emptyBank(Geometry{8, 8, 1, false});
  std::vector<uint8_t> data = encodeBank(b);
  data.pop_back();
  EXPECT_THROW(decodeBank(data, false), std::runtime_error);
}

TEST(Planar, PaletteIsTheSixteenColourSet) {
  EXPECT_EQ(paletteColour(6).g, 85);    // brown, not dark yellow
  EXPECT_EQ(paletteColour(8).r, 85);
  EXPECT_EQ(paletteColour(14).b, 85);
  EXPECT_EQ(paletteColour(15).r, 255);
}

TEST(ContactSheet, ShowsTransparentAsMagentaCheckerAndColoursAtZoom) {
  Bank b = emptyBank(Geometry{8, 8, 2, true});
  b.pictures[1].pixels.assign(64, 12);
  b.pictures[1].given = true;
  const Image img = contactSheet(b, 4);
  int magenta = 0, lightRed = 0;
  for (size_t i = 0; i < img.rgb.size(); i += 3) {
    if (img.rgb[i] == 255 && img.rgb[i + 1] == 0 && img.rgb[i + 2] == 255) ++magenta;
    if (img.rgb[i] == 255 && img.rgb[i + 1] == 85 && img.rgb[i + 2] == 85) ++lightRed;
  }
  EXPECT_EQ(lightRed, 64 * 16);  // every pixel of picture 1 as a 4x4 block
  EXPECT_EQ(magenta, 64 * 8);    // half of picture 0's blocks are the light checker
}
