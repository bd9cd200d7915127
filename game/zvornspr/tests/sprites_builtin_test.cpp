// Every picture bank of the built-in archive, read through the mounted archive as the game reads
// it, and compared pixel for pixel with the art it was compiled from (data/gfx/).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "data/builtinpak.h"
#include "game/zvornspr/zvornspr.h"
#include "qz/startup/startup.h"
#include "qz/strex/strex.h"
#include "qz/vfs/arc/zip.h"
#include "qz/vfs/vfs.h"
#include "tools/picsrc.h"

namespace {

using brindle::VornSprite;

class MountedPak : public ::testing::Environment {
public:
  // Runs once before the first test. The archive is mounted from memory, so readBank can open its
  // members by plain name.
  void SetUp() override {
    qz::startEngine({.shell = false, .sound = false});
    const qz::VFile pak =
        qz::makeMemoryVFile(std::span<const uint8_t>(builtinPakData, builtinPakSize), "data/base.pak");
    qz::vfsMountArchive(pak, "", "");
  }
};
// Registering during static initialisation puts the environment in place before the tests run.
// GoogleTest takes ownership of the object; the variable exists only to make the call happen.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new MountedPak);

// Written out as words with red in the low byte, apart from the decoder's own table, so a slip in
// either one shows up as a mismatch.
constexpr uint32_t kEga[16] = {
    0xFF000000u, 0xFFAA0000u, 0xFF00AA00u, 0xFFAAAA00u, 0xFF0000AAu, 0xFFAA00AAu, 0xFF0055AAu, 0xFFAAAAAAu,
    0xFF555555u, 0xFFFF5555u, 0xFF55FF55u, 0xFFFFFF55u, 0xFF5555FFu, 0xFFFF55FFu, 0xFF55FFFFu, 0xFFFFFFFFu,
};

// The game's rule: names ending ".SPR" in any letter case carry masks.
std::vector<VornSprite> readBank(const std::string &name) {
  const qz::VFile f(name);
  const bool withMask = qz::strEndsWithCI(name, ".SPR");
  // Each constructor call reads one picture and moves the file position on by at least its two
  // header bytes, so the loop ends. A picture cut short throws and fails the test.
  std::vector<VornSprite> pics;
  while (f.tell() < f.size()) pics.emplace_back(f, withMask);
  EXPECT_EQ(f.tell(), f.size()) << name;
  return pics;
}

// Width and height are in pixels, and masked must agree with the member's ending, since readBank
// goes by the name alone.
struct BankCase {
  const char *member, *folder;
  size_t count;
  int width, height;
  bool masked;
};

// Count and size together fix the length of a member: BULLET.SPR is 2 + 5 * 1 * 8 = 42 bytes, a
// picture of BACK1.SMB 2 + 4 * 2 * 16 = 130.
const BankCase kBanks[] = {
    {"BACK1.SMB", "back1", 256, 16, 16, false},      {"BACK2.SMB", "back2", 256, 16, 16, false},
    {"SPR8X8.SMB", "spr8x8", 269, 8, 8, false},      {"SPR16X16.SPR", "spr16x16", 92, 16, 16, true},
    {"SPR16X24.SPR", "spr16x24", 32, 16, 24, true},  {"BULLET.SPR", "bullet", 1, 8, 8, true},
    {"SHADOWS.SPR", "shadows", 2, 32, 8, true},      {"DEVILS.SPR", "devils", 29, 40, 48, true},
};

TEST(BuiltinBanks, CountsAndSizes) {
  for (const BankCase &c : kBanks) {
    const std::vector<VornSprite> pics = readBank(c.member);
    ASSERT_EQ(pics.size(), c.count) << c.member;
    for (size_t i = 0; i < pics.size(); ++i) {
      EXPECT_EQ(pics[i].width, c.width) << c.member << " #" << i;
      EXPECT_EQ(pics[i].height, c.height) << c.member << " #" << i;
      EXPECT_EQ(pics[i].pixels.size(), static_cast<size_t>(c.width * c.height)) << c.member << " #" << i;
    }
  }
}

TEST(BuiltinBanks, PixelsMatchTheSourceArt) {
  const char *src = std::getenv("QZ_SOURCE_DIR");
  // The source art is found through this variable; without it the test fails rather than being
  // skipped.
  ASSERT_NE(src, nullptr);
  for (const BankCase &c : kBanks) {
    const datac::Geometry g{c.width, c.height, static_cast<int>(c.count), c.masked};
    const datac::Bank art = datac::loadBankFolder(std::filesystem::path(src) / "data" / "gfx" / c.folder, g);
    const std::vector<VornSprite> pics = readBank(c.member);
    ASSERT_EQ(art.pictures.size(), pics.size()) << c.member;
    for (size_t i = 0; i < pics.size(); ++i) {
      // Mismatches are counted per picture, so a bad one gives a single message instead of up to
      // 40 * 48 = 1920.
      int wrong = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const int8_t p = art.pictures[i].pixels[static_cast<size_t>(y * c.width + x)];
          // The transparent marker is tested first and so never serves as an index into kEga.
          const uint32_t want = p == datac::kTransparent ? 0u : kEga[p];
          if (pics[i].getPixel(x, y) != want) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << c.member << " #" << i;
    }
  }
}

// Tiles and glyphs have no mask: every pixel is opaque.
TEST(BuiltinBanks, UnmaskedBanksAreOpaque) {
  for (const BankCase &c : kBanks) {
    if (c.masked) continue;
    for (const VornSprite &s : readBank(c.member)) {
      // Alpha is the top byte of the word, and the first pixel that is not fully opaque ends the
      // test.
      for (const uint32_t px : s.pixels) ASSERT_EQ(px >> 24, 0xFFu) << c.member;
    }
  }
}

// The glyph bank is read twice at start-up (sprites and font); the second pass sees the same.
TEST(BuiltinBanks, ReadingTwiceGivesTheSamePictures) {
  // Each call opens the member anew, so the second pass starts at its beginning again.
  const std::vector<VornSprite> a = readBank("SPR8X8.SMB");
  const std::vector<VornSprite> b = readBank("SPR8X8.SMB");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].pixels, b[i].pixels) << i;
}

}  // namespace
