// The software renderer's clipping at the right edge and the last row. This test builds the
// renderer itself with the standard library's bounds checks on, so a write past the screen
// buffer ends the test in every build, not only under the address sanitizer; a write past the
// right edge that lands in the next row shows as a pixel outside the drawn rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sinks/softrender.h"
#include "game/tatlas/tatlas.h"

namespace {

using namespace brindle;

constexpr uint32_t kOpaque = 0xFF40C0E0u;

class Clipping : public ::testing::Test {
protected:
  void SetUp() override { detail::atlasResetForTests(); }
  void TearDown() override { detail::atlasResetForTests(); }
  // An opaque picture of w by h.
  static const AtlasItem &pictureOf(int w, int h) {
    const std::string name = "clip" + std::to_string(w) + "x" + std::to_string(h);
    if (const AtlasItem *item = findAtlasItem(name)) return *item;
    const std::vector<uint32_t> px(static_cast<size_t>(w * h), kOpaque);
    addAtlasImage(name, px, w, h);
    return *findAtlasItem(name);
  }
};

struct Case {
  const char *name;
  int x, y, w, h;
  int visible;  // pixels of the rectangle that lie on the 320 by 200 screen
};

// Draws each case as an opaque picture, a blended picture and a filled rectangle on a black
// screen; only the rectangle's visible pixels may change.
void expectClipped(const std::vector<Case> &cases, const AtlasItem &(*pictureOf)(int, int)) {
  for (const Case &c : cases) {
    for (int how = 0; how < 3; ++how) {
      SCOPED_TRACE(testing::Message() << c.name
                                      << (how == 0 ? ", opaque picture" : how == 1 ? ", blended picture" : ", rectangle"));
      SoftwareRenderer screen;
      if (how == 2)
        screen.fillRect(c.x, c.y, c.w, c.h, kOpaque);
      else
        screen.picture(pictureOf(c.w, c.h), c.x, c.y, kWhite, how == 0 ? Blend::Off : Blend::Alpha);
      ASSERT_EQ(screen.pixels().size(), 320u * 200u);
      int drawn = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          if (screen.pixel(x, y) == 0) continue;
          ++drawn;
          EXPECT_TRUE(x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) << "written at " << x << "," << y;
        }
      EXPECT_EQ(drawn, c.visible);
    }
  }
}

// What would run past x 319 lands at the start of the next row unless it is clipped.
TEST_F(Clipping, RightEdgeDoesNotBleedIntoTheNextRow) {
  expectClipped({{"across the right edge", 318, 50, 4, 3, 6},
                 {"just right of the screen", 320, 10, 3, 2, 0},
                 {"across the top right corner", 319, -1, 3, 3, 2},
                 {"wider than a row", 300, 100, 700, 2, 40}},
                pictureOf);
}

// What would run past row 199 lies beyond the end of the buffer.
TEST_F(Clipping, LastRowDoesNotWritePastTheBuffer) {
  expectClipped({{"across the last row", 100, 198, 3, 4, 6},
                 {"just below the screen", 10, 200, 3, 2, 0},
                 {"across the right edge in the last row", 317, 199, 5, 1, 3},
                 {"across the bottom right corner", 318, 198, 4, 4, 4},
                 {"across the left edge and the last row", -2, 199, 4, 3, 2}},
                pictureOf);
}

}  // namespace
