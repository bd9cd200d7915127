// The atlas without a window: the free-rectangle packer, the items and their lookup, pixel
// access and the console entries.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/tatlas/tatlas.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/tests/contest.h"
#include "qz/startup/startup.h"

namespace {

using brindle::AtlasItem;
using brindle::FRect;
using brindle::Rect;
using brindle::TexAtlas;

// One word throughout, so a pixel read back tells which picture put it there.
std::vector<uint32_t> solid(int w, int h, uint32_t c) { return std::vector<uint32_t>(static_cast<size_t>(w * h), c); }

// Returns the message, so that one comparison checks both that something was thrown and what it
// says. Exceptions of other types pass through and fail the test.
std::string thrown(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const std::runtime_error &e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// The module's globals as the program starts, for every test.
class AtlasTest : public ::testing::Test {
protected:
  // Some tests change the atlas sizes through the globals or the console, so they are set again
  // before each test and not just left at their initial values.
  void SetUp() override {
    brindle::detail::atlasResetForTests();
    brindle::atlasW = 1024;
    brindle::atlasH = 1024;
    brindle::dbgAtlasRect = false;
  }
  void TearDown() override {
    brindle::detail::atlasResetForTests();
    brindle::dbgAtlasRect = false;
  }
};

TEST(AtlasRect, ValidOnlyWithAPlaceAndASize) {
  struct Case {
    Rect r;
    bool valid;
  };
  // A place may start at 0 but not below, and both sides must be at least 1. The all-zero
  // rectangle is the one insert returns for no room.
  for (const Case &c : {Case{{0, 0, 1, 1}, true}, Case{{5, 7, 3, 2}, true}, Case{{0, 0, 0, 0}, false},
                        Case{{-1, 0, 4, 4}, false}, Case{{0, -1, 4, 4}, false}, Case{{0, 0, 0, 4}, false},
                        Case{{0, 0, 4, 0}, false}})
    EXPECT_EQ(c.r.valid(), c.valid) << c.r.x << "," << c.r.y << " " << c.r.w << "x" << c.r.h;
}

TEST(AtlasPacker, NewAtlasIsOpaqueBlackWithOneFreeRectangle) {
  TexAtlas a(8, 4);
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(a.height, 4);
  EXPECT_EQ(a.texid, 0u);
  ASSERT_EQ(a.pixels.size(), 32u);
  for (uint32_t p : a.pixels) EXPECT_EQ(p, 0xFF000000u);
  EXPECT_EQ(a.freeRects, (std::vector<Rect>{{0, 0, 8, 4}}));
}

// A failed assertion ends the process, so each statement runs in a child process. The patterns are
// regular expressions, hence the escaped parentheses.
TEST(AtlasPackerDeathTest, SizesBelowOneFailTheirAssertions) {
  EXPECT_DEATH(TexAtlas(0, 4), "\\(awdt > 0 && ahgt > 0\\) is false");
  EXPECT_DEATH(TexAtlas(4, -1), "\\(awdt > 0 && ahgt > 0\\) is false");
  EXPECT_DEATH(
      {
        TexAtlas a(4, 4);
        a.insert({}, 0, 2);
      },
      "\\(xwidth > 0 && xheight > 0\\) is false");
}

// This test has no fixture, so it clears the atlases itself; with none left, even index 0 is out
// of range.
TEST(AtlasPackerDeathTest, AnItemOfNoAtlasFailsItsAssertion) {
  brindle::detail::atlasResetForTests();
  EXPECT_DEATH(brindle::registerAtlasItem({0, 0, 1, 1}, 0, "x"), "wtf\\?!");
  EXPECT_DEATH(brindle::registerAtlasItem({0, 0, 1, 1}, -1, "x"), "wtf\\?!");
}

TEST(AtlasPacker, FindFitPrefersExactThenSameWidthOrHeightThenSmallest) {
  struct Case {
    const char *what;
    std::vector<Rect> free;
    int w, h;
    int want;
  };
  // For a 10x10 picture, 30x30, 20x20 and 40x12 share no side with it and cover 900, 400 and 480,
  // so index 1 wins. In the case before that, 10x90 is chosen over 11x11 although it is far
  // larger, because its width matches.
  const std::vector<Case> cases = {
      {"nothing big enough", {{0, 0, 4, 40}, {0, 0, 40, 4}}, 5, 5, -1},
      {"an empty list", {}, 1, 1, -1},
      {"exact wins over anything before it", {{0, 0, 10, 30}, {0, 0, 50, 10}, {0, 0, 10, 10}}, 10, 10, 2},
      {"the tallest of the same width", {{0, 0, 10, 20}, {0, 0, 10, 40}, {0, 0, 10, 40}}, 10, 10, 1},
      {"the widest of the same height", {{0, 0, 20, 10}, {0, 0, 60, 10}, {0, 0, 60, 10}}, 10, 10, 1},
      {"same width with the larger area", {{0, 0, 10, 50}, {0, 0, 40, 10}}, 10, 10, 0},
      {"same height with the larger area", {{0, 0, 10, 30}, {0, 0, 40, 10}}, 10, 10, 1},
      {"equal areas give the same height", {{0, 0, 10, 40}, {0, 0, 40, 10}}, 10, 10, 1},
      {"same width before the smallest", {{0, 0, 11, 11}, {0, 0, 10, 90}}, 10, 10, 1},
      {"the smallest area", {{0, 0, 30, 30}, {0, 0, 20, 20}, {0, 0, 40, 12}}, 10, 10, 1},
      {"the earlier of equal areas", {{0, 0, 30, 20}, {0, 0, 20, 30}}, 10, 10, 0},
  };
  for (const Case &c : cases) {
    TexAtlas a(64, 64);
    // The list is set by hand. findFit reads only the sizes, so it doesn't matter that these
    // rectangles overlap.
    a.freeRects = c.free;
    EXPECT_EQ(a.findFit(c.w, c.h), c.want) << c.what;
  }
}

TEST(AtlasPacker, SplitsTheChosenRectangle) {
  struct Case {
    const char *what;
    Rect free;
    int w, h;
    std::vector<Rect> after;
  };
  // The cut depends on which leftover is larger. 10x10 out of 50x20 leaves 40 columns and 10 rows,
  // so the right piece gets the full height; out of 20x50 it leaves 10 and 40, so the lower piece
  // gets the full width. Equal leftovers go the second way.
  const std::vector<Case> cases = {
      {"exact: removed", {0, 0, 16, 16}, 16, 16, {{100, 0, 1, 1}}},
      {"same width: loses its top rows", {0, 0, 16, 40}, 16, 10, {{0, 10, 16, 30}, {100, 0, 1, 1}}},
      {"same height: loses its left columns", {0, 0, 40, 16}, 10, 16, {{10, 0, 30, 16}, {100, 0, 1, 1}}},
      {"more width left: cut vertically", {0, 0, 50, 20}, 10, 10, {{0, 10, 10, 10}, {100, 0, 1, 1}, {10, 0, 40, 20}}},
      {"more height left: cut horizontally", {0, 0, 20, 50}, 10, 10,
       {{10, 0, 10, 10}, {100, 0, 1, 1}, {0, 10, 20, 40}}},
      {"equal leftovers: cut horizontally", {0, 0, 30, 30}, 10, 10,
       {{10, 0, 20, 10}, {100, 0, 1, 1}, {0, 10, 30, 20}}},
  };
  for (const Case &c : cases) {
    TexAtlas a(128, 128);
    // The 1x1 rectangle is too small for these pictures and serves as a marker: the first
    // remaining piece must take the old slot before it, and a second piece must be appended after
    // it.
    a.freeRects = {c.free, {100, 0, 1, 1}};
    const Rect r = a.insert(solid(c.w, c.h, 0xFF0000FFu), c.w, c.h);
    EXPECT_EQ(r, (Rect{0, 0, c.w, c.h})) << c.what;
    EXPECT_EQ(a.freeRects, c.after) << c.what;
  }
}

TEST(AtlasPacker, TwoSmallPicturesSitSideBySide) {
  TexAtlas a(1024, 1024);
  EXPECT_EQ(a.insert(solid(16, 16, 1), 16, 16), (Rect{0, 0, 16, 16}));
  EXPECT_EQ(a.insert(solid(16, 16, 2), 16, 16), (Rect{16, 0, 16, 16}));
  // The first picture leaves 1008x16 beside it and 1024x1008 below. The second matches the height
  // of the strip, so it takes the strip's left 16 columns and leaves 992x16.
  EXPECT_EQ(a.freeRects, (std::vector<Rect>{{32, 0, 992, 16}, {0, 16, 1024, 1008}}));
}

TEST(AtlasPacker, AWholeAtlasPictureEmptiesTheFreeList) {
  TexAtlas a(1024, 1024);
  EXPECT_EQ(a.insert(solid(1024, 1024, 7), 1024, 1024), (Rect{0, 0, 1024, 1024}));
  EXPECT_TRUE(a.freeRects.empty());
  // The exact fit removed the only free rectangle, so even a single pixel finds no place.
  EXPECT_EQ(a.insert(solid(1, 1, 7), 1, 1), Rect{});
}

TEST(AtlasPacker, PicturesLargerThanTheAtlasOrItsRoomGetTheEmptyRectangle) {
  TexAtlas a(32, 16);
  // These two are refused by the comparison with the atlas size, before the free list is searched.
  // The 8x8 picture further down passes that comparison and fails in the search.
  EXPECT_EQ(a.insert(solid(33, 1, 1), 33, 1), Rect{});
  EXPECT_EQ(a.insert(solid(1, 17, 1), 1, 17), Rect{});
  EXPECT_EQ(a.insert(solid(32, 10, 1), 32, 10), (Rect{0, 0, 32, 10}));
  EXPECT_EQ(a.insert(solid(8, 8, 1), 8, 8), Rect{});  // only 6 rows are left
  // A refused picture must leave the free list unchanged.
  EXPECT_EQ(a.freeRects, (std::vector<Rect>{{0, 10, 32, 6}}));
}

TEST(AtlasPacker, CopiesRowsAndKeepsOldPixelsWhereTheSourceEndsEarly) {
  TexAtlas a(4, 3);
  // Four words for a 3 by 2 picture: row 0 takes 1, 2 and 3, row 1 takes the 4, and its other two
  // pixels stay black.
  a.insert(std::vector<uint32_t>{1, 2, 3, 4}, 3, 2);
  const std::vector<uint32_t> want = {1, 2, 3, 0xFF000000u,                    //
                                      4, 0xFF000000u, 0xFF000000u, 0xFF000000u,  //
                                      0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  EXPECT_EQ(a.pixels, want);
  TexAtlas b(3, 2);
  // With an empty source the copy stops before row 0, so nothing is written.
  b.insert({}, 2, 2);
  for (uint32_t p : b.pixels) EXPECT_EQ(p, 0xFF000000u);
}

TEST(AtlasPacker, DebugOutlineColoursEachSideOfAPicture) {
  brindle::dbgAtlasRect = true;
  TexAtlas a(4, 4);
  a.insert(solid(4, 4, 0x11223344u), 4, 4);
  // Without a fixture there is no TearDown to do this, and a flag left on would draw frames in the
  // tests that follow.
  brindle::dbgAtlasRect = false;
  // The side colours carry alpha 0x80 because the frame is drawn through TexAtlas::putPixel. The
  // picture's word keeps its alpha of 0x11, as insert copies words unaltered.
  constexpr uint32_t R = 0x800000FFu, Y = 0x8000FFFFu, B = 0x80FF0000u, G = 0x8000FF00u, P = 0x11223344u;
  const std::vector<uint32_t> want = {R, R, R, R,  //
                                      B, P, P, G,  //
                                      B, P, P, G,  //
                                      Y, Y, Y, Y};
  EXPECT_EQ(a.pixels, want);
}

TEST(AtlasPacker, FramesAndPixelsStayInsideAndForceAlpha) {
  TexAtlas a(3, 3);
  a.putPixel(1, 1, 0x00000010u);
  // The alpha bit is added by OR, so an alpha of 255 stays 255 and isn't lowered to 128.
  a.putPixel(0, 0, 0xFF000020u);
  // Each point lies one step outside a different side of the 3x3 atlas.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 3}}) a.putPixel(x, y, 0x12345678u);
  EXPECT_EQ(a.pixels[4], 0x80000010u);
  EXPECT_EQ(a.pixels[0], 0xFF000020u);
  // A frame hanging over the edge draws what lies inside.
  a.drawFrame(1, 1, 5, 5, 0x00000001u);
  // The top row runs from x 1 to 5 at y 1, of which x 1 and 2 lie inside: words 4 and 5. The left
  // column adds word 7, at (1, 2).
  EXPECT_EQ(a.pixels[4], 0x80000001u);
  EXPECT_EQ(a.pixels[5], 0x80000001u);
  EXPECT_EQ(a.pixels[7], 0x80000001u);
  EXPECT_EQ(a.pixels[8], 0xFF000000u);  // the bottom row and right column lie outside
  EXPECT_EQ(a.pixels[6], 0xFF000000u);
  EXPECT_EQ(a.pixels[0], 0xFF000020u);
}

TEST(AtlasPacker, UvRectIsTheRectangleOverTheAtlasSize) {
  TexAtlas a(1024, 512);
  // The right edge is (16 + 16) / 1024 and the bottom edge (32 + 64) / 512. Dividing by powers of
  // two is exact here, so comparing floats for equality is sound.
  EXPECT_EQ(a.uvRect({16, 32, 16, 64}), (FRect{16.0f / 1024, 32.0f / 512, 32.0f / 1024, 96.0f / 512}));
  EXPECT_EQ(a.uvRect({0, 0, 1024, 512}), (FRect{0, 0, 1, 1}));
}

TEST_F(AtlasTest, InvalidSizesThrow) {
  for (const std::pair<int, int> &size : {std::pair{0, 1}, {1, 0}, {-5, 4}, {4, -5}, {4097, 1}, {1, 4097}}) {
    EXPECT_EQ(thrown([&] { brindle::addAtlasImage("x", {}, size.first, size.second); }), "invalid texture size")
        << size.first << "x" << size.second;
  }
  // The size is checked before an atlas is created, so a refused picture leaves nothing behind.
  EXPECT_TRUE(brindle::atlases.empty());
  EXPECT_TRUE(brindle::atlasItems.empty());
  // 4096 itself is allowed, and the atlas is made that wide to hold it.
  brindle::addAtlasImage("x", solid(4096, 1, 1), 4096, 1);
  EXPECT_NE(brindle::findAtlasItem("x"), nullptr);
}

TEST_F(AtlasTest, EmptyNamesAddNothingAndFindNothing) {
  brindle::addAtlasImage("", solid(4, 4, 1), 4, 4);
  // An empty name returns before the atlases are touched, so not even an empty atlas appears.
  EXPECT_TRUE(brindle::atlases.empty());
  EXPECT_EQ(brindle::findAtlasItem(""), nullptr);
  EXPECT_EQ(brindle::findAtlasItem("nope"), nullptr);
}

TEST_F(AtlasTest, NamesAreCutTo128CharactersAndCompareExactly) {
  const std::string longName(200, 'a');
  brindle::addAtlasImage(longName, solid(2, 2, 1), 2, 2);
  ASSERT_EQ(brindle::atlasItems.size(), 1u);
  // The key in the map is the cut name, not the one passed in.
  EXPECT_EQ(brindle::atlasItems.begin()->first, std::string(128, 'a'));
  const AtlasItem *it = brindle::findAtlasItem(longName);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->name, std::string(128, 'a'));
  // Both names share their first 128 characters, so they mean the same item; one character fewer
  // is a different name.
  EXPECT_EQ(brindle::findAtlasItem(std::string(128, 'a') + "zzz"), it);
  EXPECT_EQ(brindle::findAtlasItem(std::string(127, 'a')), nullptr);
  brindle::addAtlasImage("Tile_1", solid(2, 2, 1), 2, 2);
  EXPECT_EQ(brindle::findAtlasItem("tile_1"), nullptr);
}

TEST_F(AtlasTest, ItemsRecordTheirPlaceAndAreFoundByPrefixAndIndex) {
  brindle::addAtlasImageIndexed("tile_", 0, solid(16, 16, 1), 16, 16);
  brindle::addAtlasImageIndexed("tile_", 17, solid(16, 16, 2), 16, 16);
  // The largest index, to show that it is written out as unsigned decimal.
  brindle::addAtlasImageIndexed("big_", 4294967295u, solid(8, 8, 3), 8, 8);
  const AtlasItem *t17 = brindle::findAtlasItemIndexed("tile_", 17);
  ASSERT_NE(t17, nullptr);
  EXPECT_EQ(t17, brindle::findAtlasItem("tile_17"));
  EXPECT_EQ(t17->name, "tile_17");
  // The second tile sits right of the first, in the strip that the first one left.
  EXPECT_EQ(t17->rect, (Rect{16, 0, 16, 16}));
  EXPECT_EQ(t17->uv, (FRect{16.0f / 1024, 0, 32.0f / 1024, 16.0f / 1024}));
  EXPECT_EQ(t17->atlasIndex, 0);
  EXPECT_EQ(t17->atlas, &brindle::atlases[0]);
  // Texture names are handed out by uploadAtlases, which this test doesn't call.
  EXPECT_EQ(t17->texid, 0u);
  EXPECT_EQ(t17->getPixel(0, 0), 2u);
  EXPECT_NE(brindle::findAtlasItem("big_4294967295"), nullptr);
  EXPECT_EQ(brindle::findAtlasItemIndexed("tile_", 1), nullptr);
  // Prefix and index are joined with nothing between them, so this looks for "tile17".
  EXPECT_EQ(brindle::findAtlasItemIndexed("tile", 17), nullptr);
}

TEST_F(AtlasTest, PrefixesOver1024CharactersThrow) {
  const std::string ok(1024, 'p'), tooLong(1025, 'p');
  // The longest prefix allowed. The limit applies to the prefix alone, so the ten digits may go
  // beyond it.
  brindle::addAtlasImageIndexed(ok, 4294967295u, solid(1, 1, 1), 1, 1);
  EXPECT_NE(brindle::findAtlasItemIndexed(ok, 4294967295u), nullptr);  // found through its first 128
  EXPECT_EQ(thrown([&] { brindle::addAtlasImageIndexed(tooLong, 0, solid(1, 1, 1), 1, 1); }), "prefix too long");
  // Finding joins the name the same way as adding, so it throws as well instead of returning null.
  EXPECT_EQ(thrown([&] { brindle::findAtlasItemIndexed(tooLong, 0); }), "prefix too long");
}

TEST_F(AtlasTest, ASameNameReplacesTheItem) {
  brindle::addAtlasImage("a", solid(2, 2, 1), 2, 2);
  brindle::addAtlasImage("a", solid(2, 2, 9), 2, 2);
  ASSERT_EQ(brindle::atlasItems.size(), 1u);
  // The new picture gets a place of its own to the right of the first; it doesn't overwrite the
  // old pixels.
  EXPECT_EQ(brindle::findAtlasItem("a")->rect, (Rect{2, 0, 2, 2}));
  EXPECT_EQ(brindle::findAtlasItem("a")->getPixel(1, 1), 9u);
}

TEST_F(AtlasTest, NewAtlasesAreMadeWhenFullAndAtLeastAsLargeAsThePicture) {
  brindle::addAtlasImage("wide", solid(2000, 10, 1), 2000, 10);
  ASSERT_EQ(brindle::atlases.size(), 1u);
  // The width follows the picture, as 2000 is above 1024, and the height follows the variable, as
  // 10 is below it.
  EXPECT_EQ(brindle::atlases[0].width, 2000);
  EXPECT_EQ(brindle::atlases[0].height, 1024);

  // The first atlas keeps its 2000 by 1024; the new sizes apply from the next atlas on.
  brindle::atlasW = 256;
  brindle::atlasH = 300;
  brindle::addAtlasImage("fill", solid(2000, 1014, 1), 2000, 1014);  // the first atlas is full now
  brindle::addAtlasImage("second", solid(8, 8, 2), 8, 8);
  // 400 rows don't fit the second atlas of 300, so a third is opened, with its width from the
  // variable and its height from the picture.
  brindle::addAtlasImage("tall", solid(10, 400, 3), 10, 400);
  ASSERT_EQ(brindle::atlases.size(), 3u);
  EXPECT_EQ(brindle::atlases[1].width, 256);
  EXPECT_EQ(brindle::atlases[1].height, 300);
  EXPECT_EQ(brindle::atlases[2].width, 256);
  EXPECT_EQ(brindle::atlases[2].height, 400);
  // Items made before later atlases still point at their own.
  const AtlasItem *wide = brindle::findAtlasItem("wide");
  // The deque grows at its end without moving its elements, which is what keeps this pointer valid
  // after two more atlases.
  EXPECT_EQ(wide->atlas, &brindle::atlases[0]);
  EXPECT_EQ(wide->getPixel(1999, 9), 1u);
  EXPECT_EQ(brindle::findAtlasItem("second")->atlasIndex, 1);
  // The coordinates are divided by the second atlas's own size, not by that of the first.
  EXPECT_EQ(brindle::findAtlasItem("second")->uv, (FRect{0, 0, 8.0f / 256, 8.0f / 300}));
  EXPECT_EQ(brindle::findAtlasItem("tall")->atlasIndex, 2);
  // A later small picture goes into the first atlas with room.
  brindle::addAtlasImage("small", solid(4, 4, 4), 4, 4);
  // The first atlas has no free rectangle left. The third has room too, but the second comes
  // earlier.
  EXPECT_EQ(brindle::findAtlasItem("small")->atlasIndex, 1);
}

TEST_F(AtlasTest, TheGamesPicturesFitOneDefaultAtlas) {
  struct Bank {
    const char *prefix;
    int count, w, h;
  };
  // The packer never moves a picture once placed, so the order of the banks shapes the result.
  // Together they cover 449600 of the atlas's 1048576 pixels.
  for (const Bank &b : {Bank{"tile_", 512, 16, 16}, Bank{"spr8x8_", 269, 8, 8}, Bank{"spr16x16_", 92, 16, 16},
                        Bank{"spr16x24_", 32, 16, 24}, Bank{"bullet_", 1, 8, 8}, Bank{"shadow_", 2, 32, 8},
                        Bank{"smb_", 269, 8, 8}, Bank{"devil_", 29, 40, 48}, Bank{"titleovl_", 2, 320, 200},
                        Bank{"title_", 1, 320, 200}}) {
    const std::vector<uint32_t> px = solid(b.w, b.h, 0xFFFFFFFFu);
    for (int i = 0; i < b.count; ++i) brindle::addAtlasImageIndexed(b.prefix, static_cast<uint32_t>(i), px, b.w, b.h);
  }
  EXPECT_EQ(brindle::atlases.size(), 1u);
  // The sum of the counts above. A name used twice would replace an item and make this smaller.
  EXPECT_EQ(brindle::atlasItems.size(), 1209u);
  // No two pictures overlap.
  std::vector<int> owner(1024 * 1024, 0);
  // Each picture marks its pixels, and a pixel that was already marked belongs to two pictures.
  for (const auto &[name, item] : brindle::atlasItems)
    for (int y = item.rect.y; y < item.rect.y + item.rect.h; ++y)
      for (int x = item.rect.x; x < item.rect.x + item.rect.w; ++x) EXPECT_EQ(owner[y * 1024 + x]++, 0) << name;
}

TEST_F(AtlasTest, ItemPixelsStayInsideThePictureAndKeepTheirAlpha) {
  brindle::addAtlasImage("a", solid(4, 4, 0xFF0000FFu), 4, 4);
  brindle::addAtlasImage("b", solid(4, 4, 0xFF00FF00u), 4, 4);
  AtlasItem *b = brindle::findAtlasItem("b");
  // The item's putPixel stores the word unchanged, so alpha 0 stays 0, unlike TexAtlas::putPixel,
  // which forces the top bit.
  b->putPixel(0, 0, 0x00000001u);
  EXPECT_EQ(b->getPixel(0, 0), 0x00000001u);
  // "b" was placed right of the 4 pixel wide "a", so its corner is word 4 of the atlas's first
  // row.
  EXPECT_EQ(brindle::atlases[0].pixels[4], 0x00000001u);
  // Left of "b" lies "a", and right of it free space, so a write that got through would show in
  // one of the checks below.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}}) {
    b->putPixel(x, y, 0x12345678u);
    EXPECT_EQ(b->getPixel(x, y), 0u) << x << "," << y;
  }
  const AtlasItem *a = brindle::findAtlasItem("a");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a->getPixel(x, y), 0xFF0000FFu);
  EXPECT_EQ(brindle::atlases[0].pixels[8], 0xFF000000u);  // beyond "b": untouched
}

// ---- console entries

class AtlasConsoleTest : public AtlasTest {
protected:
  // Runs once for the suite, not per test. The engine is given atlasStartup to call, so the
  // entries exist before the first test.
  static void SetUpTestSuite() {
    qz::startEngine({.shell = false, .sound = false, .gameBeforeSound = brindle::atlasStartup});
    contest::start();
  }
};

TEST_F(AtlasConsoleTest, EntriesAreRegisteredWithTheirHelp) {
  struct Case {
    const char *name, *help;
  };
  for (const Case &c : {Case{"r_atlas_width", "texture atlas width"}, Case{"r_atlas_height", "texture atlas height"},
                        Case{"dbg_atlas_rect", "draw bounding rectangle on each texture in atlas"},
                        Case{"dbg_save_atlases", "save atlases to PNG images"}}) {
    const qz::ConCommand *cmd = qz::conFindCommand(c.name);
    ASSERT_NE(cmd, nullptr) << c.name;
    EXPECT_EQ(cmd->help, c.help) << c.name;
  }
  // It is registered as a function, so it is found as a command but not as a variable.
  EXPECT_EQ(qz::conFindVar("dbg_save_atlases"), nullptr);
  // SetUp has just restored these values, so the printed defaults don't depend on earlier tests.
  // The flag is false here, which prints as "ona".
  EXPECT_EQ(contest::run("r_atlas_width\n"), "r_atlas_width 1024\n");
  EXPECT_EQ(contest::run("dbg_atlas_rect\n"), "dbg_atlas_rect ona\n");
}

TEST_F(AtlasConsoleTest, SizesAreClampedToTheirLimits) {
  struct Case {
    const char *cmd;
    uint32_t *var;
    uint32_t want;
  };
  // Out-of-range values are moved to the nearer limit, not refused: 100 and 0 become 256, and 5000
  // becomes 4096. The limits themselves and values between them are kept.
  for (const Case &c : {Case{"r_atlas_width 100", &brindle::atlasW, 256}, Case{"r_atlas_width 5000", &brindle::atlasW, 4096},
                        Case{"r_atlas_width 300", &brindle::atlasW, 300}, Case{"r_atlas_height 0", &brindle::atlasH, 256},
                        Case{"r_atlas_height 4096", &brindle::atlasH, 4096}}) {
    contest::run(std::string(c.cmd) + "\n");
    EXPECT_EQ(*c.var, c.want) << c.cmd;
  }
  contest::run("dbg_atlas_rect tan\n");
  EXPECT_TRUE(brindle::dbgAtlasRect);
}

TEST_F(AtlasConsoleTest, ConsoleSizesShapeTheNextAtlas) {
  // This must come before the first picture, since the sizes are read when the atlas is made. The
  // 1x1 picture is smaller than both, so they are used unchanged.
  contest::run("r_atlas_width 512\nr_atlas_height 256\n");
  brindle::addAtlasImage("x", solid(1, 1, 1), 1, 1);
  EXPECT_EQ(brindle::atlases[0].width, 512);
  EXPECT_EQ(brindle::atlases[0].height, 256);
}

}  // namespace
