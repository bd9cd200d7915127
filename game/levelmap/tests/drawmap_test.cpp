// The stage map drawn from the real built-in data: the "tile_" pictures are the banks' pictures
// in order, and a frame part-way between two map rows, painted by the software renderer, shows
// for every cell the picture of the stage's bank that the cell's code calls for (blocks and the
// items still covered as the block, hidden cells as floor), row by row, 13 rows of 20.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/builtinpak.h"
#include "game/levelmap/levelmap.h"
#include "game/sinks/recording.h"
#include "game/sinks/softrender.h"
#include "game/tatlas/tatlas.h"
#include "game/zvornspr/zvornspr.h"
#include "qz/startup/startup.h"
#include "qz/vfs/io.h"
#include "qz/vfs/memstream.h"
#include "qz/vfs/vfs.h"

namespace {

using namespace brindle;

// Every picture of a bank file, read one after another to its end.
std::vector<VornSprite> readBank(const char *name) {
  const qz::VFile fl(name);
  std::vector<VornSprite> out;
  while (fl.tell() < fl.size()) out.emplace_back(fl, false);
  return out;
}

std::vector<uint8_t> readAll(const char *name) {
  const qz::VFile fl(name);
  std::vector<uint8_t> bytes(static_cast<size_t>(fl.size()));
  qz::rawReadExact(fl, std::span<uint8_t>(bytes));
  return bytes;
}

class RealMap : public ::testing::Test {
protected:
  static inline std::vector<VornSprite> back1, back2;  // stages 1 to 4, 5 to 8: 64 tiles each
  static inline std::vector<uint8_t> maps;              // "stages.stg" as stored

  static void SetUpTestSuite() {
    qz::StartupOptions options;
    options.grp = options.wad = options.pak = options.ltar = false;
    options.shell = options.sound = false;
    qz::startEngine(options);
    qz::vfsMountArchive(qz::makeMemoryVFile(std::span<const uint8_t>(builtinPakData, builtinPakSize), "base.pak"), "",
                        "");
    loadStages();
    loadTiles();
    back1 = readBank("BACK1.SMB");
    back2 = readBank("BACK2.SMB");
    maps = readAll("stages.stg");
  }

  // The picture a stage's tile number stands for in that stage's bank.
  static const VornSprite &tilePicture(int stage, int tile) {
    const std::vector<VornSprite> &bank = stage <= 4 ? back1 : back2;
    return bank.at(static_cast<size_t>(((stage - 1) % 4) * kTilesPerStage + tile));
  }

  static uint8_t storedCode(int stage, int row, int col) {
    return maps.at(static_cast<size_t>((stage - 1) * kMapCells + row * kMapCols + col));
  }

  // What a cell of a freshly started stage must show: a block and every item still covered
  // show the block; hidden cells show the floor (on stage 8 a hidden block shows what the
  // next cell holds); everything else its own picture.
  static int shownAtStart(int stage, int row, int col) {
    const uint8_t code = storedCode(stage, row, col);
    if (code >= 0x10 && code <= 0x14) return 0x10;
    if (code == 0x15 || code == 0x16) return stage == 8 ? 3 : 4;
    if (code == 0x17) {
      if (stage != 8) return 4;
      return col + 1 < kMapCols ? storedCode(stage, row, col + 1) : storedCode(stage, row + 1, 0);
    }
    return code;
  }
};

TEST_F(RealMap, TilesAreTheBanksPicturesInOrder) {
  ASSERT_EQ(back1.size(), 4u * kTilesPerStage);
  ASSERT_EQ(back2.size(), 4u * kTilesPerStage);
  for (int stage = 1; stage <= kStageCount; ++stage)
    for (int tile = 0; tile < kTilesPerStage; ++tile) {
      const int index = (stage - 1) * kTilesPerStage + tile;
      const AtlasItem *item = findAtlasItemIndexed("tile_", static_cast<uint32_t>(index));
      ASSERT_NE(item, nullptr) << index;
      const VornSprite &pic = tilePicture(stage, tile);
      ASSERT_EQ(pic.width, kTileSize);
      ASSERT_EQ(pic.height, kTileSize);
      int differing = 0;
      for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x) differing += item->getPixel(x, y) != pic.getPixel(x, y);
      EXPECT_EQ(differing, 0) << "tile_" << index;
    }
}

// Screen windows that hold blocks, covered items 0x12 to 0x14 and hidden cells, each scrolled
// part-way into its top row: by up to 8 pixels the 13 rows fill the screen, by more the last
// pixel rows stay empty.
TEST_F(RealMap, FramePartWayBetweenRowsShowsTheStagesTiles) {
  struct Case {
    int stage, topRow, into;
  };
  for (const Case c : {Case{1, 74, 5}, Case{4, 54, 1}, Case{6, 55, 11}, Case{8, 70, 9}}) {
    SCOPED_TRACE("stage " + std::to_string(c.stage) + ", row " + std::to_string(c.topRow));
    const int scroll = c.topRow * kTileSize + c.into;
    startStage(c.stage);
    ASSERT_EQ(shake, 0);

    // The calls: 13 rows of 20 opaque tiles from the partly hidden top row down.
    RecordingDrawSink rec;
    setDrawSink(&rec);
    drawMap(c.stage, scroll);
    ASSERT_EQ(rec.calls.size(), 13u * kMapCols);
    for (size_t i = 0; i < rec.calls.size(); ++i) {
      const DrawCall &call = rec.calls[i];
      const int r = static_cast<int>(i) / kMapCols, col = static_cast<int>(i) % kMapCols;
      EXPECT_EQ(call.blend, Blend::Off) << i;
      EXPECT_EQ(call.x, col * kTileSize) << i;
      EXPECT_EQ(call.y, r * kTileSize - c.into) << i;
    }

    // The picture, pixel by pixel.
    SoftwareRenderer screen;
    setDrawSink(&screen);
    drawMap(c.stage, scroll);
    setDrawSink(nullptr);
    int wrong = 0, blank = 0;
    std::vector<int> items;  // the covered item codes the window shows
    for (int y = 0; y < SoftwareRenderer::kHeight; ++y) {
      const int r = (y + c.into) / kTileSize;
      for (int x = 0; x < SoftwareRenderer::kWidth; ++x) {
        const uint32_t got = screen.pixel(x, y);
        if (r > 12) {
          blank += got == 0;
          continue;
        }
        const int row = c.topRow + r, col = x / kTileSize;
        const uint32_t want =
            tilePicture(c.stage, shownAtStart(c.stage, row, col)).getPixel(x % kTileSize, (y + c.into) % kTileSize);
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " (map row " << row << ", column " << col << ", code "
                        << int(storedCode(c.stage, row, col)) << ")";
        if (x % kTileSize == 0 && (y + c.into) % kTileSize == 0) {
          const uint8_t code = storedCode(c.stage, row, col);
          if (code >= 0x12 && code <= 0x14) items.push_back(code);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(blank, c.into > 8 ? (c.into - 8) * SoftwareRenderer::kWidth : 0) << "below the 13th row";
    EXPECT_FALSE(items.empty()) << "the window shows covered items";
  }
}

}  // namespace
