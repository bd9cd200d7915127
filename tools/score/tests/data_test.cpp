// The game's own tunes and effects, checked from their sources in data/.
#include "tools/score/diag.h"
#include "tools/score/recipe.h"
#include "tools/score/score.h"
#include "tools/score/tests/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// Tunes are read from music/ and recipes from sfx/ below this directory, so the tests here compile
// and render the sources themselves.
const std::string kData = BRINDLE_DATA_DIR;

// Both bounds are inclusive and count 60 Hz frames: 330 to 400 is 5.5 to about 6.7 seconds.
struct TuneRange {
  const char *name;
  int minFrames, maxFrames;
};

// Lengths the game's phases rely on: it waits for "start", "miss" and "powerup" to end.
const TuneRange kTunes[] = {
    {"bgm1", 18 * 60, 24 * 60},  {"bgm2", 42 * 60, 50 * 60},   {"start", 330, 400},  {"miss", 80, 100},
    {"powerup", 90, 110},        {"gameover", 300, 420},       {"ending", 720, 900},
};

class Tune : public ::testing::TestWithParam<TuneRange> {};

TEST_P(Tune, CompilesToFramesTheGameCanPlay) {
  const TuneRange &t = GetParam();
  std::string path = kData + "/music/" + t.name + ".score";
  score::Score s = score::parseScore(score::readTextFile(path), path);
  std::vector<score::Frame> f = score::compileScore(s);
  EXPECT_GE(static_cast<int>(f.size()), t.minFrames);
  EXPECT_LE(static_cast<int>(f.size()), t.maxFrames);
  ASSERT_FALSE(f.empty());
  // Bits 0..12 stand for R0..R12. R13 is left out because frame 0 writes it only when a hardware
  // envelope starts there.
  EXPECT_EQ(f[0].mask & 0x1FFF, 0x1FFF) << "frame 0 must set up every register it relies on";
  int loudest = 0;
  for (const score::Frame &fr : f) {
    EXPECT_EQ(fr.duration, 735);
    // There are only 14 registers, so mask bits 14 and 15 have nothing to select.
    EXPECT_EQ(fr.mask & 0xC000, 0);
    // A level register with bit 4 set follows the hardware envelope; its low bits are then no
    // fixed level and must not count towards the peak.
    for (int ch = 0; ch < 3; ++ch)
      if (!(fr.regs[8 + ch] & 0x10)) loudest = std::max(loudest, int(fr.regs[8 + ch]));
  }
  // Headroom for the effects mixed on top: no voice above level 12.
  EXPECT_LE(loudest, 12);
  for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(s.channelUsed[ch]) << "channel " << char('A' + ch);
}

INSTANTIATE_TEST_SUITE_P(Music, Tune, ::testing::ValuesIn(kTunes), [](const auto &i) { return std::string(i.param.name); });

std::vector<fs::path> recipeFiles() {
  std::vector<fs::path> out;
  for (const auto &e : fs::directory_iterator(kData + "/sfx"))
    if (e.path().extension() == ".sfx") out.push_back(e.path());
  // Directory iteration has no defined order. The sorted position serves as the bank index in the
  // tests below, and two-digit prefixes keep 02 ahead of 10.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::vector<int8_t>> renderAll() {
  std::vector<std::vector<int8_t>> out;
  for (const fs::path &p : recipeFiles()) out.push_back(score::renderRecipe(score::parseRecipe(score::readTextFile(p), p.string())));
  return out;
}

// The trailing zeros count too: 915 samples at 6100 Hz make 0.150 s.
double seconds(const std::vector<int8_t> &s) { return static_cast<double>(s.size()) / score::kBankRate; }

TEST(Effects, OneRecipePerBankEntryNumberedInOrder) {
  std::vector<fs::path> files = recipeFiles();
  ASSERT_EQ(files.size(), 35u);
  for (size_t i = 0; i < files.size(); ++i) {
    char prefix[32];
    // Gives "00-" to "34-". A missing or doubled number puts the files after it off their index,
    // so the first failure points at the spot.
    std::snprintf(prefix, sizeof prefix, "%02zu-", i);
    EXPECT_EQ(files[i].filename().string().rfind(prefix, 0), 0u) << files[i];
  }
}

TEST(Effects, EveryRecordingFitsTheConverter) {
  std::vector<std::vector<int8_t>> all = renderAll();
  ASSERT_EQ(all.size(), 35u);
  // These entries must render to nothing but zeros, and they skip the loudness and spectrum checks
  // below.
  const std::set<size_t> silent = {8, 18, 29};
  for (size_t i = 0; i < all.size(); ++i) {
    const std::vector<int8_t> &s = all[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_GT(s.size(), 64u);
    // Ends the test for a shorter recording, because the unsigned size() - 32 in the next loop
    // would wrap round.
    ASSERT_GE(s.size(), 32u);
    for (size_t k = s.size() - 32; k < s.size(); ++k) EXPECT_EQ(s[k], 0);
    int peak = 0;
    for (int8_t v : s) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LE(peak, score::kBankPeak);
    if (silent.count(i)) {
      EXPECT_EQ(peak, 0);
      continue;
    }
    EXPECT_GE(peak, 20) << "an effect nobody would hear";
    std::vector<double> x(s.begin(), s.end());
    EXPECT_LT(scoretest::energyAbove(x, score::kBankRate, 2800.0), 0.01);
  }
}

TEST(Effects, LengthsSuitTheirPriorities) {
  std::vector<std::vector<int8_t>> all = renderAll();
  // Entries are picked by number up to 34 below, so a wrong count has to stop the test before any
  // indexing.
  ASSERT_EQ(all.size(), 35u);
  // The frequent shots must be short, and the other priority-2 sounds close to them, or one
  // long effect would keep the shots from being heard.
  for (size_t i : {0, 1, 3, 7}) EXPECT_LT(seconds(all[i]), 0.150) << "shot " << i;
  for (size_t i : {6, 11, 16, 23, 28}) EXPECT_LE(seconds(all[i]), 0.250) << "entry " << i;
  EXPECT_LT(seconds(all[28]), 0.4);   // the countdown tick comes every 8 game ticks
  EXPECT_LT(seconds(all[2]), 0.250);  // weapon 6 and the GAME OVER letters, every 5 ticks
  EXPECT_LT(seconds(all[17]), 0.2);   // bounces come in quick succession
  EXPECT_GE(seconds(all[34]), 1.0);   // the pause sound, stopped after 1.55 s
  EXPECT_LE(seconds(all[34]), 3.2);
}

TEST(Effects, BankDirectoryReadsBackAsTheLoaderReadsIt) {
  std::vector<std::vector<int8_t>> all = renderAll();
  std::string img = score::encodeBank(all);
  // Entries are 6 bytes long and start at byte 9, so their fields are often unaligned; memcpy
  // reads them without an unaligned access.
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, img.data() + at, 4); return v; };
  auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, img.data() + at, 2); return v; };
  // 100 is only a provisional limit that lets the first entry be read. That entry's offset, where
  // the recordings begin, then becomes the real end of the directory.
  size_t pos = 9, limit = 100, count = 0, end = 0;
  while (pos < limit) {
    uint32_t off = u32(pos);
    uint16_t len = u16(pos + 4);
    if (count == 0) limit = off;
    EXPECT_EQ(len, all[count].size());
    EXPECT_EQ(std::memcmp(img.data() + off, all[count].data(), len), 0);
    end = off + len;
    pos += 6;
    ++count;
  }
  EXPECT_EQ(count, 35u);
  // 9 header bytes and 35 entries of 6 bytes: 9 + 210 = 219.
  EXPECT_EQ(u32(9), 219u);
  EXPECT_EQ(end, img.size());
}

} // namespace
