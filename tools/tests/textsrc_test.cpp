/*
 * Checks the text compilers in two ways: a small valid source is compiled and chosen output bytes
 * are compared, and faulty sources are compiled and the full error text is compared, file name and
 * line number included. Helper functions build the long sources with small variations, so the line
 * numbers expected below depend on how many lines those helpers write. The title picture is read
 * back with libpng, and the recoloured text is parsed again, so those results are also checked by
 * a reader.
 */
#include <gtest/gtest.h>

#include <png.h>

#include "tools/textsrc.h"

using namespace datac;

namespace {

// Runs f and returns the message of the SourceError it throws. If nothing is thrown the result is
// empty, so a comparison with an expected message fails; other exceptions pass through to the test
// framework.
template <typename F>
std::string errorOf(F f) {
  try {
    f();
  } catch (const SourceError& e) {
    return e.what();
  }
  return "";
}

std::string mapText(const std::string& extraKeys = "", int skipStage = 0) {
  std::string s = "key . 04 plain floor\nkey W 24 wall\n" + extraKeys;
  for (int st = 1; st <= 8; ++st) {
    // Stages count from 1, so the default 0 leaves none out.
    if (st == skipStage) continue;
    s += "= " + std::to_string(st) + " stage\n";
    for (int r = 0; r < 136; ++r) s += r < 2 ? "WWWWWWWWWWWWWWWWWWWW\n" : "....................\n";
  }
  return s;
}

}  // namespace

TEST(Stages, EightMapsRowZeroFirst) {
  const std::vector<uint8_t> out = compileStages("s.txt", mapText());
  ASSERT_EQ(out.size(), 21760u);
  // Index 40 is the start of row 2, the first floor row, and 2720 = 136 * 20 is the start of stage
  // 2. The last byte is the end of stage 8.
  EXPECT_EQ(out[0], 0x24);
  EXPECT_EQ(out[40], 0x04);
  EXPECT_EQ(out[2720], 0x24);
  EXPECT_EQ(out[21759], 0x04);
}

TEST(Stages, ErrorsNameFileAndLine) {
  // A missing stage is reported at the last line: 2 key lines plus 7 stages of 1 + 136 lines make
  // 961.
  EXPECT_EQ(errorOf([] { compileStages("s.txt", mapText("", 8)); }), "s.txt:961: stage 8 missing");
  std::string bad = mapText();
  bad.replace(bad.find("...................."), 20, "........Q...........");
  EXPECT_EQ(errorOf([&] { compileStages("s.txt", bad); }),
            "s.txt:6: map character 'Q' in column 9 has no 'key' line");
  EXPECT_EQ(errorOf([] { compileStages("s.txt", "key . 4 floor\n"); }),
            "s.txt:1: tile code must be two hex digits, found \"4\"");
  EXPECT_EQ(errorOf([] { compileStages("s.txt", "key . 04 a\nkey . 05 b\n"); }),
            "s.txt:2: map character '.' defined twice");
  EXPECT_EQ(errorOf([] { compileStages("s.txt", "key . 04 floor\n= 9 x\n"); }),
            "s.txt:2: stage 9 out of range (1 to 8)");
  EXPECT_EQ(errorOf([] { compileStages("s.txt", "key . 04 floor\n= 1 x\n...\n"); }),
            "s.txt:3: map row 0 has 3 characters, expected 20");
}

TEST(Monsters, RecordsAndVariableLengthNumbers) {
  std::string s = "= 1 first\nsphere 3 60 # comment\n17 1 300\n";
  for (int st = 2; st <= 8; ++st) s += "= " + std::to_string(st) + " empty\n";
  const std::vector<uint8_t> out = compileMonsters("m.txt", s);
  // Stage 1 has 2 records. 60 fits in one byte, while 300 = 0x012C is written as 0xFD, then 0x2C
  // and 0x01. The seven closing zeros are the record counts of the empty stages.
  const std::vector<uint8_t> want = {2, 1, 3, 60, 17, 1, 0xFD, 0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(out, want);
}

TEST(Monsters, ErrorsNameFileAndLine) {
  EXPECT_EQ(errorOf([] { compileMonsters("m.txt", "= 1 a\nsphere 0 60\n"); }),
            "m.txt:2: delay 0 out of range (1 to 65535)");
  EXPECT_EQ(errorOf([] { compileMonsters("m.txt", "= 1 a\nwizard 1 60\n"); }),
            "m.txt:2: unknown spawn type \"wizard\"");
  EXPECT_EQ(errorOf([] { compileMonsters("m.txt", "= 1 a\n18 1 60\n"); }),
            "m.txt:2: spawn type 18 out of range (1 to 17)");
  EXPECT_EQ(errorOf([] { compileMonsters("m.txt", "sphere 1 60\n"); }),
            "m.txt:1: spawn record before the first '= <stage> <description>' line");
  EXPECT_EQ(errorOf([] { compileMonsters("m.txt", "= 1 a\nsphere 1\n"); }),
            "m.txt:2: expected '<type> <delay> <power>'");
  EXPECT_EQ(errorOf([] { compileMonsters("m.txt", "= 1 a\n= 1 b\n"); }),
            "m.txt:2: stage 1 given twice (first at line 1)");
  EXPECT_EQ(errorOf([] { compileMonsters("m.txt", "= 1 a\n"); }), "m.txt:1: stage 2 missing");
}

TEST(Monsters, TypeNamesFollowTheSpawnNumbers) {
  EXPECT_EQ(spawnTypeByName("sphere"), 1);
  EXPECT_EQ(spawnTypeByName("vampir1"), 4);
  EXPECT_EQ(spawnTypeByName("prot"), 7);
  EXPECT_EQ(spawnTypeByName("walkingguy"), 15);
  EXPECT_EQ(spawnTypeByName("ghost"), 17);
  // Names are matched with their case, and 0 means no such name.
  EXPECT_EQ(spawnTypeByName("Ghost"), 0);
}

namespace {

std::string titleText(char corner, const std::string& row0Extra) {
  std::string s = "colour x 255 255 170 highlight one\ncolour y 170 255 255 highlight two\n= 0 test title\n";
  std::string row0(320, '0');
  row0[0] = corner;
  row0[10] = 'x';
  row0[300] = 'y';
  // The extra characters go to column 20 and on, clear of the corner and of the two highlights at
  // 10 and 300.
  for (size_t i = 0; i < row0Extra.size(); ++i) row0[20 + i] = row0Extra[i];
  s += row0 + "\n";
  for (int y = 1; y < 200; ++y) s += std::string(320, y == 100 ? 'f' : '1') + "\n";
  return s;
}

}  // namespace

TEST(Title, IndexedPngOfThePicture) {
  const std::vector<uint8_t> png = compileTitle("t.txt", titleText('0', ""));
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&img, png.data(), png.size()));
  EXPECT_EQ(img.width, 320u);
  EXPECT_EQ(img.height, 200u);
  // At this point format describes the file itself, so the flag shows that the PNG is stored with
  // a palette.
  EXPECT_TRUE(img.format & PNG_FORMAT_FLAG_COLORMAP);
  // Asking for RGBA makes libpng expand the palette on reading. It must be set before
  // PNG_IMAGE_SIZE, which works out the buffer from it: 4 bytes a pixel here.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
  EXPECT_EQ(px[0] | px[1] | px[2], 0);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(px[10 * 4 + 2], 170);       // highlight x
  EXPECT_EQ(px[(320 * 100) * 4], 255);  // white row
  EXPECT_EQ(px[(320 * 50) * 4 + 2], 170);  // blue rows
}

TEST(Title, RowZeroAndCornerRules) {
  EXPECT_EQ(errorOf([] { compileTitle("t.txt", titleText('4', "")); }),
            "t.txt:1: pixel (0, 0) must be black, the background behind the font's black cells");
  EXPECT_EQ(errorOf([] { compileTitle("t.txt", titleText('0', "f")); }),
            "t.txt:1: row 0 must hold the background and exactly two highlight colours (found 3 others)");
  EXPECT_EQ(errorOf([] { compileTitle("t.txt", "colour 5 1 2 3 x\n"); }),
            "t.txt:1: '5' is already a palette character");
  EXPECT_EQ(errorOf([] { compileTitle("t.txt", "colour x 85 85 85 grey\n"); }),
            "t.txt:1: colour equals one already in the palette (the game tells colours apart by value)");
  std::string shortRow = titleText('0', "");
  shortRow.erase(shortRow.find("\n1111") + 1, 1);
  EXPECT_EQ(errorOf([&] { compileTitle("t.txt", shortRow); }), "t.txt:5: row 1 has 319 characters, expected 320");
  EXPECT_EQ(errorOf([] { compileTitle("t.txt", "= 0 t\n"); }), "t.txt:1: picture ends after 0 of 200 rows");
}

TEST(PlaceholderAudio, LoadableTunesAndBank) {
  const std::string src =
      "tune bgm1 2 C4 - A4\ntune bgm2 1 C4\ntune ending 1 C4\ntune gameover 1 C4\ntune miss 1 C4\n"
      "tune powerup 1 C4\ntune start 1 C4\nsounds 35\n";
  const auto out = compilePlaceholderAudio("a.txt", src);
  const std::vector<uint8_t>& bgm1 = out.at("mus/bgm1.psgf");
  // Three notes at 2 frames each give 6 frames, after a 9-byte header. A frame is 14 register
  // bytes, a 2-byte register mask and a 2-byte sample count.
  ASSERT_EQ(bgm1.size(), 9u + 6 * 18);
  EXPECT_EQ(std::string(bgm1.begin(), bgm1.begin() + 4), "PSGF");
  EXPECT_EQ(bgm1[4], 0);
  EXPECT_EQ(bgm1[5], 6);
  // A4 at a 1789773 Hz chip: period 254; every frame runs 735 samples.
  const size_t f4 = 9 + 4 * 18;
  EXPECT_EQ(bgm1[f4] | (bgm1[f4 + 1] << 8), 254);
  EXPECT_EQ(bgm1[f4 + 16] | (bgm1[f4 + 17] << 8), 735);
  EXPECT_EQ(bgm1[9 + 14] | (bgm1[9 + 15] << 8), 0x3FFF);  // the first frame sets every register
  const std::vector<uint8_t>& snd = out.at("VORN.SND");
  const uint32_t first = snd[9] | (snd[10] << 8) | (snd[11] << 16) | (snd[12] << 24);
  // The directory has 35 entries of 6 bytes after a 9-byte header: 9 + 35 * 6 = 219.
  EXPECT_EQ(first, 219u);
  uint32_t end = first;
  for (int i = 0; i < 35; ++i) {
    const size_t p = 9 + 6 * static_cast<size_t>(i);
    const uint32_t off = snd[p] | (snd[p + 1] << 8) | (snd[p + 2] << 16) | (snd[p + 3] << 24);
    const uint32_t len = snd[p + 4] | (snd[p + 5] << 8);
    // Each recording must start where the one before it ends, and the last must end with the file,
    // so there are no gaps or overlaps.
    EXPECT_EQ(off, end) << i;
    EXPECT_GT(len, 32u) << i;
    end = off + len;
  }
  EXPECT_EQ(end, snd.size());
}

TEST(PlaceholderAudio, ErrorsNameFileAndLine) {
  EXPECT_EQ(errorOf([] { compilePlaceholderAudio("a.txt", "tune bgm1 2 H4\n"); }),
            "a.txt:1: bad note \"H4\" (like C4, F#3, Bb2, or - for a rest)");
  EXPECT_EQ(errorOf([] { compilePlaceholderAudio("a.txt", "tune bgm9 2 C4\n"); }), "a.txt:1: unknown tune \"bgm9\"");
  // The tunes are checked in a fixed order after the last line, so bgm1 is the first one missed.
  EXPECT_EQ(errorOf([] { compilePlaceholderAudio("a.txt", "sounds 35\n"); }), "a.txt:1: tune bgm1 missing");
}

TEST(Recolour, MapsColoursRenumbersAndSkips) {
  Bank b = emptyBank(Geometry{8, 1, 8, false});
  for (int i = 0; i < 3; ++i) {
    b.pictures[static_cast<size_t>(i)].pixels.assign(8, static_cast<int8_t>(i + 1));
    b.pictures[static_cast<size_t>(i)].description = "p" + std::to_string(i);
  }
  const std::string s = recolourSource(b, 0, 3, 4, "0a23456789abcdef", {1}, "# gen\n");
  // The map turns colour 1 into a and leaves 3 alone. Entry 1 is skipped, counted from the first
  // picture, and its number stays unused: the pictures come out as 4 and 6, not 4 and 5.
  EXPECT_EQ(s, "# gen\n\n= 4 p0\naaaaaaaa\n\n= 6 p2\n33333333\n");
  // The output reads back as a source.
  Bank back = emptyBank(b.geometry);
  parsePictureSource("gen.txt", s, back);
  EXPECT_EQ(back.pictures[6].pixels[0], 3);
}
