/*
 * Checks the finished data archive from the outside: first that the linked image equals the file
 * on disk, then its ZIP structure, then the contents of its members against the formats and rules
 * the game relies on. The tests share one cached copy of the file through pak(), and most content
 * tests unpack it afresh through members(), so none depends on another or on their order.
 * Multi-byte numbers are read with bounds-checked helpers, so a truncated member fails a test
 * instead of reading past its end.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "data/builtinpak.h"
#include "tools/picsrc.h"
#include "tools/planar.h"
#include "tools/tests/ziputil.h"
#include "tools/zip.h"

namespace {

// The file is read on first use and kept for the whole run, so the returned reference stays valid.
const std::vector<uint8_t>& pak() {
  static const std::vector<uint8_t> bytes = datac::readBinaryFile(BRINDLE_PAK_FILE);
  return bytes;
}

// Unpacks the whole archive on each call and returns it by value. Callers that need several
// members keep the map, while those that need one copy it out of the temporary.
std::map<std::string, std::vector<uint8_t>> members() {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const ziptest::Entry& e : ziptest::readDirectory(pak())) out[e.name] = ziptest::extract(pak(), e);
  return out;
}

uint32_t le32(const std::vector<uint8_t>& v, size_t p) {
  // at() throws past the end, which gtest reports as a failure. The top byte is widened to
  // unsigned first, as shifting a value of 128 or more by 24 would not fit in an int.
  return v.at(p) | (v.at(p + 1) << 8) | (v.at(p + 2) << 16) | (static_cast<uint32_t>(v.at(p + 3)) << 24);
}
uint32_t le16(const std::vector<uint8_t>& v, size_t p) { return v.at(p) | (v.at(p + 1) << 8); }

}  // namespace

TEST(BuiltinArchive, LinkedImageIsTheArchiveWritten) {
  // Must be an ASSERT: with different sizes the memcmp below could read past the shorter image.
  ASSERT_EQ(builtinPakSize, pak().size());
  EXPECT_EQ(memcmp(builtinPakData, pak().data(), builtinPakSize), 0);
}

TEST(BuiltinArchive, MembersMethodsAndOrder) {
  const std::vector<std::string> order = {
      "BACK1.SMB",    "BACK2.SMB",    "BULLET.SPR",    "DEVILS.SPR",    "VORN.SND",
      "SHADOWS.SPR",  "SPR16X16.SPR", "SPR16X24.SPR",  "SPR8X8.SMB",    "monsters.stg",
      "mus/miss.psgf", "mus/bgm2.psgf", "mus/gameover.psgf", "mus/start.psgf", "mus/ending.psgf",
      "mus/powerup.psgf", "mus/bgm1.psgf", "stages.stg", "title.png"};
  const std::set<std::string> stored = {"BULLET.SPR", "SHADOWS.SPR", "title.png"};
  const std::vector<ziptest::Entry> dir = ziptest::readDirectory(pak());
  ASSERT_EQ(dir.size(), order.size());
  uint32_t expectedOffset = 0;
  for (size_t i = 0; i < dir.size(); ++i) {
    const ziptest::Entry& e = dir[i];
    EXPECT_EQ(e.name, order[i]);
    EXPECT_EQ(e.localOffset, expectedOffset) << e.name << ": member data follow each other from offset 0";
    // A local header is 30 bytes plus the name, so this holds only without extra fields, data
    // descriptors or gaps. BACK1.SMB has a 9-letter name, so the second member must start at 39
    // plus its packed size.
    expectedOffset = e.localOffset + 30 + static_cast<uint32_t>(e.name.size()) + e.packed;
    EXPECT_EQ(e.flags, 0u) << e.name;
    if (stored.count(e.name)) {
      EXPECT_EQ(e.method, 0u) << e.name;
      EXPECT_EQ(e.versionNeeded, 20u) << e.name;
      EXPECT_EQ(e.packed, e.unpacked) << e.name;
    } else {
      // Method 14 is LZMA, which ZIP readers support from version 6.3 on, hence the 63. Stored
      // members need no more than 20.
      EXPECT_EQ(e.method, 14u) << e.name;
      EXPECT_EQ(e.versionNeeded, 63u) << e.name;
      const std::vector<uint8_t> raw = ziptest::rawData(pak(), e);
      // ZIP puts 4 bytes before the LZMA data, two for a version and two for the length of the
      // properties, and then the 5 property bytes: 9 in all. The checks below index into these.
      ASSERT_GE(raw.size(), 9u);
      EXPECT_EQ(raw[0], 9);
      EXPECT_EQ(raw[1], 15);
      EXPECT_EQ(le16(raw, 2), 5u);
      // The byte packs the three settings as (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3.
      EXPECT_EQ(raw[4], 93) << "lc 3, lp 0, pb 2";
    }
  }
}

TEST(BuiltinArchive, EveryCrcMatches) {
  for (const ziptest::Entry& e : ziptest::readDirectory(pak())) {
    const std::vector<uint8_t> data = ziptest::extract(pak(), e);
    ASSERT_EQ(data.size(), e.unpacked) << e.name;
    EXPECT_EQ(datac::crc32(data.data(), data.size()), e.crc) << e.name;
  }
}

TEST(BuiltinArchive, BanksHaveTheirPictureCountsAndSizes) {
  const auto m = members();
  struct Want {
    const char* member;
    int w, h, count;
  } want[] = {{"BACK1.SMB", 16, 16, 256},    {"BACK2.SMB", 16, 16, 256},   {"SPR8X8.SMB", 8, 8, 269},
              {"SPR16X16.SPR", 16, 16, 92},  {"SPR16X24.SPR", 16, 24, 32}, {"BULLET.SPR", 8, 8, 1},
              {"SHADOWS.SPR", 32, 8, 2},     {"DEVILS.SPR", 40, 48, 29}};
  for (const Want& w : want) {
    const std::string name = w.member;
    // The ending decides, not the start of the name: SPR8X8.SMB has no mask. A masked picture has
    // five planes instead of four.
    const bool masked = name.size() > 4 && name.substr(name.size() - 4) == ".SPR";
    const std::vector<uint8_t>& data = m.at(name);
    // Two size bytes, then the planes at one bit per pixel. A 16x16 picture without a mask takes 2
    // + 4 * 2 * 16 = 130 bytes, so BACK1.SMB must have 33280; the masked 8x8 bullet takes 2 + 5 *
    // 1 * 8 = 42.
    const size_t pictureBytes = 2 + static_cast<size_t>(masked ? 5 : 4) * (w.w / 8) * w.h;
    EXPECT_EQ(data.size(), pictureBytes * static_cast<size_t>(w.count)) << name;
    const datac::Bank bank = datac::decodeBank(data, masked);
    EXPECT_EQ(bank.geometry.count, w.count) << name;
    for (size_t i = 0; i < data.size(); i += pictureBytes) {
      // Each picture repeats its own size, the width in bytes and the height in lines, so a
      // picture that is out of step shows up here by its number.
      EXPECT_EQ(data[i], w.w / 8) << name << " picture " << i / pictureBytes;
      EXPECT_EQ(data[i + 1], w.h) << name << " picture " << i / pictureBytes;
    }
  }
}

TEST(BuiltinArchive, FontAndHudGlyphsAreDrawn) {
  const datac::Bank font = datac::decodeBank(members().at("SPR8X8.SMB"), false);
  // Counts the pixels that differ from the background, so a blank or missing glyph gives 0.
  auto inked = [&](int i, int bg) {
    int n = 0;
    for (int8_t p : font.pictures.at(static_cast<size_t>(i)).pixels) n += p != bg;
    return n;
  };
  // The top left pixel stands for the background, so a glyph must leave that corner free.
  auto background = [&](int i) { return font.pictures.at(static_cast<size_t>(i)).pixels[0]; };
  for (int d = 0; d < 10; ++d) {
    EXPECT_EQ(background(d), 0) << "digit " << d << " sits on black";
    EXPECT_GT(inked(d, 0), 5) << "digit " << d;
  }
  // The HUD bar glyphs sit on its grey, colour 8.
  std::vector<int> hud = {32, 63, 64, 92, 93, 94, 95};
  for (int c = 48; c <= 57; ++c) hud.push_back(c);
  for (int c = 65; c <= 90; ++c) hud.push_back(c);
  for (int g : hud) EXPECT_EQ(background(g), 8) << "HUD glyph " << g;
  EXPECT_EQ(inked(32, 8), 0) << "the HUD blank is plain grey";
  for (int g : hud) {
    if (g != 32) {
      EXPECT_GT(inked(g, 8), 5) << "HUD glyph " << g;
    }
  }
  // Screen text has its own glyphs 128 places further on: '!' is picture 161 and '~' is 254. The
  // limit is lower than for the HUD because marks such as the full stop have few pixels.
  for (int c = 0x21; c <= 0x7E; ++c) {
    EXPECT_EQ(background(c + 128), 0) << "screen glyph for '" << static_cast<char>(c) << "' sits on black";
    EXPECT_GT(inked(c + 128, 0), 1) << "screen glyph for '" << static_cast<char>(c) << "'";
  }
}

TEST(BuiltinArchive, StageMapsHaveAWayFromTheStartToTheGate) {
  const std::vector<uint8_t> maps = members().at("stages.stg");
  // 8 stages of 136 rows by 20 columns, one byte per cell, so a stage takes 2720 bytes. The slices
  // below rely on this size.
  ASSERT_EQ(maps.size(), 8u * 136 * 20);
  // Passable as the game sees a started stage: hidden cells (0x15 to 0x17) are walked over.
  auto passable = [](uint8_t t) {
    return t <= 0x0C || (t >= 0x15 && t <= 0x1A) || t == 0x22 || t == 0x23 || t >= 0x80;
  };
  for (int s = 0; s < 8; ++s) {
    std::vector<uint8_t> stage(maps.begin() + s * 2720, maps.begin() + (s + 1) * 2720);
    // Stage 5's lake lies between the shore and the gate until the stage's end raises a causeway
    // of rubble through it (rows 4 to 7, columns 8 to 10).
    if (s == 4) {
      // 0x19 counts as passable, so the search sees the stage as it is after the causeway has
      // risen. The change is made in a copy.
      for (int r = 4; r <= 7; ++r) {
        for (int c = 8; c <= 10; ++c) stage[static_cast<size_t>(r * 20 + c)] = 0x19;
      }
    }
    const uint8_t* m = stage.data();
    std::vector<bool> seen(2720, false);
    std::deque<int> todo;
    // The search is a flood fill that starts from all open cells of the bottom row at once and
    // works towards row 0.
    for (int c = 0; c < 20; ++c) {
      if (passable(m[135 * 20 + c])) {
        todo.push_back(135 * 20 + c);
        // Cells are marked when they are queued, not when they are taken out, so none enters the
        // queue twice.
        seen[static_cast<size_t>(135 * 20 + c)] = true;
      }
    }
    bool reached = false;
    while (!todo.empty()) {
      const int cell = todo.front();
      todo.pop_front();
      const int r = cell / 20, c = cell % 20;
      // The gate stands in row 2, columns 9 and 10; the way out ends under it. On stage 8 the
      // princess's cage fills rows 2 and 3 there until the ending opens it.
      const int under = s == 7 ? 4 : 3;
      if (r == under && (c == 9 || c == 10)) reached = true;
      const int nr[4] = {r - 1, r + 1, r, r}, nc[4] = {c, c, c - 1, c + 1};
      for (int k = 0; k < 4; ++k) {
        // The column check matters as much as the row check: without it a step left from column 0
        // would land in column 19 of the row above.
        if (nr[k] < 0 || nr[k] > 135 || nc[k] < 0 || nc[k] > 19) continue;
        const int n = nr[k] * 20 + nc[k];
        if (!seen[static_cast<size_t>(n)] && passable(m[n])) {
          seen[static_cast<size_t>(n)] = true;
          todo.push_back(n);
        }
      }
    }
    EXPECT_TRUE(reached) << "stage " << s + 1;
  }
}

// Some tile pictures are drawn by the game itself, so a map must not use them as scenery: stage
// 6's ground holes dig with 6 to 12, stage 8's cage opens with 0 to 2, 12 and 13 and its rubble
// is 58 to 60. A hidden cell (extra life, exit, block) shows the floor picture, 4, or 3 on stage
// 8, where a hidden block shows the next cell instead; it must match a floor beside it, or it
// gives itself away. The hidden block's look on stage 8 needs a next cell, so not the last one.
TEST(BuiltinArchive, StageMapsLeaveTheGamesOwnTilesAlone) {
  const std::vector<uint8_t> maps = members().at("stages.stg");
  ASSERT_EQ(maps.size(), 8u * 136 * 20);
  const std::map<int, std::set<int>> drawnByTheGame = {
      {6, {6, 7, 8, 9, 10, 11, 12}},
      {8, {0, 1, 2, 12, 13, 58, 59, 60}},
  };
  for (int s = 1; s <= 8; ++s) {
    const uint8_t* m = maps.data() + (s - 1) * 2720;
    const auto reserved = drawnByTheGame.find(s);
    for (int cell = 0; cell < 2720; ++cell) {
      // The low six bits are the picture number. The upper two are dropped, so a cell such as 0x86
      // counts as picture 6.
      const int t = m[cell] & 0x3F;
      const int r = cell / 20, c = cell % 20;
      if (reserved != drawnByTheGame.end()) {
        EXPECT_EQ(reserved->second.count(t), 0u) << "stage " << s << " row " << r << " column " << c << " uses picture " << t;
      }
      // From here on only hidden cells, 0x15 to 0x17, are examined.
      if (t < 0x15 || t > 0x17) continue;
      EXPECT_LT(cell, 2719) << "stage " << s << ": a hidden cell in the last cell";
      // The bounds test keeps the look-ahead inside the stage, since on stage 8 the cell after the
      // last one lies outside the maps. In column 19 the next cell is column 0 of the row below,
      // which is not one of the neighbours compared.
      const int look = s == 8 ? (t == 0x17 && cell + 1 < 2720 ? m[cell + 1] & 0x3F : 3) : 4;
      bool matches = false;
      const int nr[4] = {r - 1, r + 1, r, r}, nc[4] = {c, c, c - 1, c + 1};
      for (int k = 0; k < 4; ++k) {
        if (nr[k] < 0 || nr[k] > 135 || nc[k] < 0 || nc[k] > 19) continue;
        matches = matches || (m[nr[k] * 20 + nc[k]] & 0x3F) == look;
      }
      EXPECT_TRUE(matches) << "stage " << s << " row " << r << " column " << c << ": hidden cell shows picture " << look
                           << ", unlike every cell beside it";
    }
  }
}

TEST(BuiltinArchive, SpawnListsAreValid) {
  const std::vector<uint8_t> d = members().at("monsters.stg");
  size_t p = 0;
  // Reads one number and moves p past it. Values below 0xFD take one byte; 0xFD announces a 16-bit
  // value, low byte first, so FD 2C 01 is 300.
  auto num = [&]() -> uint32_t {
    const uint8_t b = d.at(p++);
    if (b < 0xFD) return b;
    EXPECT_EQ(b, 0xFD) << "only 16-bit numbers are needed";
    const uint32_t v = le16(d, p);
    p += 2;
    return v;
  };
  for (int s = 0; s < 8; ++s) {
    const uint32_t count = num();
    EXPECT_GT(count, 0u) << "stage " << s + 1;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t type = d.at(p++);
      EXPECT_GE(type, 1);
      EXPECT_LE(type, 17);
      EXPECT_GE(num(), 1u) << "delay of stage " << s + 1 << " record " << i;
      // The record's last number has no range to check, but it must be read to bring p to the next
      // record.
      num();
    }
  }
  // The lists carry no total length, so ending exactly at the last byte shows that the counts and
  // records agree.
  EXPECT_EQ(p, d.size());
}

TEST(BuiltinArchive, TunesLoad) {
  const auto m = members();
  for (const char* n : {"bgm1", "bgm2", "ending", "gameover", "miss", "powerup", "start"}) {
    const std::vector<uint8_t>& t = m.at(std::string("mus/") + n + ".psgf");
    ASSERT_GE(t.size(), 9u) << n;
    EXPECT_EQ(std::string(t.begin(), t.begin() + 4), "PSGF") << n;
    EXPECT_EQ(t[4], 0) << n;
    const uint32_t count = le32(t, 5);
    EXPECT_GE(count, 1u) << n;
    EXPECT_LE(count, 32767u) << n;
    // The header is 9 bytes (4 of signature, one zero, 4 of count) and each counted item takes 18,
    // so a tune with one item needs at least 27.
    EXPECT_GE(t.size(), 9 + 18 * static_cast<size_t>(count)) << n;
  }
}

TEST(BuiltinArchive, SoundBankHas35Recordings) {
  const std::vector<uint8_t> snd = members().at("VORN.SND");
  // The directory has no count: it runs until the first recording's offset.
  ASSERT_EQ(le32(snd, 9), 9u + 6 * 35);
  for (int i = 0; i < 35; ++i) {
    const uint32_t off = le32(snd, 9 + 6 * static_cast<size_t>(i));
    const uint32_t len = le16(snd, 13 + 6 * static_cast<size_t>(i));
    EXPECT_GT(len, 32u) << "recording " << i << " would convert to nothing";
    EXPECT_LE(off + len, snd.size()) << "recording " << i;
    // No recording may start inside the directory.
    EXPECT_GE(off, 219u) << "recording " << i;
  }
}

TEST(BuiltinArchive, TitlePictureFollowsTheTitleScreensRules) {
  const std::vector<uint8_t> png = members().at("title.png");
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&img, png.data(), png.size()));
  ASSERT_EQ(img.width, 320u);
  ASSERT_EQ(img.height, 200u);
  // Checked before img.format is set to RGBA below, as that overwrites the format libpng found in
  // the file.
  EXPECT_TRUE(img.format & PNG_FORMAT_FLAG_COLORMAP) << "an indexed-colour picture";
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
  // Pixels are stored as R, G, B, A and read low byte first, so alpha is the top byte: opaque
  // black is 0xFF000000 and opaque red 0xFF0000FF.
  auto at = [&](int x, int y) { return le32(px, (static_cast<size_t>(y) * 320 + x) * 4); };
  const uint32_t bg = at(0, 0);
  EXPECT_EQ(bg, 0xFF000000u) << "opaque black background";
  // 0 means not found yet, which no opaque colour can be. a becomes the first colour from the left
  // that isn't background and b the first from the right.
  uint32_t a = 0, b = 0;
  for (int x = 1; x < 320 && !a; ++x)
    if (at(x, 0) != bg) a = at(x, 0);
  for (int x = 319; x >= 1 && !b; --x)
    if (at(x, 0) != bg) b = at(x, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  // Apart from the background, the top row may hold these two colours and no third.
  for (int x = 0; x < 320; ++x) {
    const uint32_t c = at(x, 0);
    EXPECT_TRUE(c == bg || c == a || c == b) << "row 0 column " << x;
  }
  // Behind the sound, music and start lines the picture is plain background.
  for (int y = 164; y < 182; ++y)
    for (int x = 120; x < 208; ++x) ASSERT_EQ(at(x, y), bg) << x << "," << y;
  for (int y = 190; y < 198; ++y)
    for (int x = 80; x < 240; ++x) ASSERT_EQ(at(x, y), bg) << x << "," << y;
}
