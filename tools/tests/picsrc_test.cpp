/*
 * Checks the text format for pictures: an '=' line with index and description, then one line of
 * hex digits or dots per pixel row. Most tests parse a short string into a blank bank of tiny
 * pictures, then look at single pixels or compare the complete error text, position included. The
 * folder tests do the same through real files, where order and clashes between files matter. The
 * last test pins the table of known banks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/picsrc.h"

using namespace datac;

namespace {

// Width, height, number of pictures and whether there is a mask. Pixels are stored row by row, so
// with 8 by 2 pictures index 8 starts the second row and 15 is the last pixel.
const Geometry kSmall{8, 2, 4, true};
const Geometry kSmallOpaque{8, 2, 4, false};

std::string errorOf(const Geometry& g, const std::string& text) {
  Bank b = emptyBank(g);
  try {
    parsePictureSource("src.txt", text, b);
  } catch (const SourceError& e) {
    return e.what();
  }
  // Accepted text gives an empty string, so a test that expects a message also fails when the
  // error is missed.
  return "";
}

}  // namespace

TEST(PictureSource, ReadsPicturesCommentsAndBlankLines) {
  Bank b = emptyBank(kSmall);
  parsePictureSource("src.txt",
                     "# a comment\n\n= 2 two rows\n0123abcd\n.ABCDEF.\n  # indented comment\n= 0 dots\n"
                     "........\n.......f\n",
                     b);
  ASSERT_TRUE(b.pictures[2].given);
  EXPECT_EQ(b.pictures[2].description, "two rows");
  EXPECT_EQ(b.pictures[2].pixels[4], 10);
  EXPECT_EQ(b.pictures[2].pixels[8], kTransparent);
  EXPECT_EQ(b.pictures[2].pixels[9], 10);  // upper case reads as lower case
  EXPECT_EQ(b.pictures[0].pixels[15], 15);
  EXPECT_EQ(b.pictures[2].where, "src.txt:3");
  EXPECT_FALSE(b.pictures[1].given);
}

TEST(PictureSource, MissingPicturesAreBlank) {
  const Bank masked = emptyBank(kSmall);
  const Bank opaque = emptyBank(kSmallOpaque);
  // What blank means depends on the bank: transparent where there is a mask, colour 0 where there
  // is none.
  EXPECT_EQ(masked.pictures[3].pixels[0], kTransparent);
  EXPECT_EQ(opaque.pictures[3].pixels[0], 0);
  EXPECT_EQ(masked.pictures.size(), 4u);
}

TEST(PictureSource, TrailingBlanksAndCarriageReturnsAreIgnored) {
  Bank b = emptyBank(kSmall);
  // The first row has blanks in front of its carriage return, so both must be stripped for the
  // width to come out as 8.
  parsePictureSource("src.txt", "= 1 dos lines\r\n11111111  \r\n22222222\r\n", b);
  EXPECT_EQ(b.pictures[1].pixels[8], 2);
}

TEST(PictureSource, ErrorsNameFileAndLine) {
  EXPECT_EQ(errorOf(kSmall, "= 1 a\n1111111\n11111111\n"),
            "src.txt:2: row 0 of picture 1 has 7 characters, expected 8");
  EXPECT_EQ(errorOf(kSmall, "= 1 a\n111111111\n11111111\n"),
            "src.txt:2: row 0 of picture 1 has 9 characters, expected 8");
  EXPECT_EQ(errorOf(kSmall, "\n= 1 a\n11111111\n1111g111\n"),
            "src.txt:4: bad pixel 'g' in column 5 (use 0-9, a-f, or '.' for transparent)");
  // A blank inside a row is not stripped. It is shown as a byte value because it would be
  // invisible in quotes, and columns count from 1.
  EXPECT_EQ(errorOf(kSmall, "= 1 a\n1111 111\n11111111\n"),
            "src.txt:2: bad pixel byte 0x20 in column 5 (use 0-9, a-f, or '.' for transparent)");
  // Index 4 is the first one past the end of a bank of four.
  EXPECT_EQ(errorOf(kSmall, "= 4 a\n11111111\n11111111\n"),
            "src.txt:1: picture index 4 out of range (the bank holds 4 pictures, 0 to 3)");
  EXPECT_EQ(errorOf(kSmall, "= 1 a\n11111111\n11111111\n# again\n= 1 b\n11111111\n11111111\n"),
            "src.txt:5: picture 1 given twice (first at src.txt:1)");
  // A picture cut short is reported at the last row that was read, not at its '=' line.
  EXPECT_EQ(errorOf(kSmall, "= 1 a\n11111111\n"), "src.txt:2: picture 1 ends after 1 of 2 rows");
  EXPECT_EQ(errorOf(kSmall, "= 1\n11111111\n11111111\n"),
            "src.txt:1: picture 1 needs a description of what it shows");
  EXPECT_EQ(errorOf(kSmall, "=\n"), "src.txt:1: picture index missing after '='");
  EXPECT_EQ(errorOf(kSmall, "= 1x a\n"), "src.txt:1: picture index must be a decimal number");
  // Twenty nines do not fit in 64 bits, so the overflow itself must be caught and not wrap into a
  // valid index.
  EXPECT_EQ(errorOf(kSmall, "= 99999999999999999999 a\n"), "src.txt:1: picture index out of range");
  EXPECT_EQ(errorOf(kSmall, "11111111\n"),
            "src.txt:1: expected '= <index> <description>' to start a picture, found \"11111111\"");
  // The same dot is a legal pixel in kSmall. Only the missing mask makes it an error here.
  EXPECT_EQ(errorOf(kSmallOpaque, "= 1 a\n1111111.\n11111111\n"),
            "src.txt:2: transparent '.' in column 8 of a bank without a mask (every pixel needs a colour "
            "0-9, a-f)");
}

TEST(PictureSource, CommentLinesInsideAPictureAreRows) {
  // A picture's rows follow its '=' line without gaps, so a stray comment is reported.
  EXPECT_EQ(errorOf(kSmall, "= 1 a\n# x\n11111111\n"), "src.txt:2: row 0 of picture 1 has 3 characters, expected 8");
}

TEST(PictureSource, FolderReadsTxtFilesInNameOrder) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("datac_folder_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before the folder is read.
  std::ofstream(dir / "b.txt") << "= 1 second file\n22222222\n22222222\n";
  std::ofstream(dir / "a.txt") << "= 0 first file\n11111111\n11111111\n";
  // Would raise an error if it were parsed, so the load after the clash is removed also proves
  // that other extensions are skipped.
  std::ofstream(dir / "notes.md") << "not a source\n";
  std::ofstream(dir / "c.txt") << "= 0 clash\n33333333\n33333333\n";
  try {
    // Both a.txt and c.txt define picture 0. Reading in name order makes c.txt the one at fault,
    // whatever order the directory lists them in.
    loadBankFolder(dir, kSmall);
    FAIL() << "duplicate across files not reported";
  } catch (const SourceError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("c.txt:1: picture 0 given twice (first at "), std::string::npos) << msg;
    EXPECT_NE(msg.find("a.txt:1)"), std::string::npos) << msg;
  }
  fs::remove(dir / "c.txt");
  const Bank b = loadBankFolder(dir, kSmall);
  EXPECT_EQ(b.pictures[0].pixels[0], 1);
  EXPECT_EQ(b.pictures[1].pixels[0], 2);
  fs::remove_all(dir);
}

TEST(PictureSource, MissingFolderGivesBlankBank) {
  // A folder that does not exist is no error. The bank still has its four pictures, none marked as
  // given.
  const Bank b = loadBankFolder("/nonexistent/datac/folder", kSmall);
  ASSERT_EQ(b.pictures.size(), 4u);
  EXPECT_FALSE(b.pictures[0].given);
}

TEST(PictureSource, KnownBanksHaveTheGamesGeometry) {
  struct Want {
    const char* folder;
    int w, h, count;
    bool masked;
    const char* member;
  } want[] = {
      {"back1", 16, 16, 256, false, "BACK1.SMB"},     {"back2", 16, 16, 256, false, "BACK2.SMB"},
      {"spr8x8", 8, 8, 269, false, "SPR8X8.SMB"},      {"spr16x16", 16, 16, 92, true, "SPR16X16.SPR"},
      {"spr16x24", 16, 24, 32, true, "SPR16X24.SPR"},  {"bullet", 8, 8, 1, true, "BULLET.SPR"},
      {"shadows", 32, 8, 2, true, "SHADOWS.SPR"},      {"devils", 40, 48, 29, true, "DEVILS.SPR"},
  };
  for (const Want& w : want) {
    const BankInfo* b = findBank(w.folder);
    // Stops the test here, since the checks below would go through a null pointer.
    ASSERT_NE(b, nullptr) << w.folder;
    EXPECT_EQ(b->geometry.width, w.w) << w.folder;
    EXPECT_EQ(b->geometry.height, w.h) << w.folder;
    EXPECT_EQ(b->geometry.count, w.count) << w.folder;
    EXPECT_EQ(b->geometry.masked, w.masked) << w.folder;
    // Compares the characters, as EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(b->member, w.member);
  }
  // An unknown folder name gives a null pointer and no exception.
  EXPECT_EQ(findBank("titles"), nullptr);
}
