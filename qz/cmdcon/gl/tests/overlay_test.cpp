// The overlay's software side: the pixel buffer's text rows with word wrap and scrolling, the
// input line with prompt and cursor, glyph and cursor colours, the star, sizing, control
// codes and the key table.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/confont.h"
#include "qz/cmdcon/gl/conoverlay.h"
#include "qz/cmdcon/gl/tests/fakewindow.h"
#include "qz/glbinds/utils.h"

namespace {

// Opaque black, the background against which cellShows decides whether a pixel is set.
constexpr uint32_t kBlack = 0xFF000000u;

class OverlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    fakewin::startModules();
    qz::detail::glconResetForTests();
    // The size comes before the console height, because glconResize rescales rConsoleHeight along
    // with the window. At 960 x 600 and scale 1 the buffer holds 96 cells of 10 pixels across and
    // 60 rows.
    qz::glconResize(960, 600, 1);
    qz::rConsoleHeight = 300;
    qz::rConStarColor = 0;  // the star is black unless a test wants to see it
    qz::rConTextColor = 0x00FF00;
    qz::rConInputColor = 0xFFFF00;
    qz::rConPromptColor = 0xFFFFFF;
    qz::rConCursorColor = 0xFF7F00;
    qz::rPromptChar = '>';
    qz::conClearInputLine(false);
    qz::glconEnsureBuffer();
  }
  void TearDown() override {
    qz::conClearInputLine(false);
    qz::detail::glconResetForTests();
  }

  static void write(const std::string &line) { qz::cbufPutTextLocked(line + "\n"); }
  // Lines of one blank each push older text out of sight without drawing anything.
  static void clearScreen() {
    // 70 lines are more than the 60 rows of the buffer, so no earlier text can remain in view.
    for (int i = 0; i < 70; ++i) write(" ");
  }
  // Passing true forces a redraw even if nothing changed, so the result must be true. The console
  // lock is held for the whole drawing.
  static void render() {
    qz::ConsoleLockGuard lock;
    ASSERT_TRUE(qz::glconRenderText(true));
  }
  static uint32_t pixel(int x, int y) {
    return qz::glconBuffer()[static_cast<size_t>(y) * static_cast<size_t>(qz::glconBufferWidth()) +
                             static_cast<size_t>(x)];
  }
  // Whether the 10 x 10 cell at column `cell`, top row `y`, shows exactly the glyph of `ch`.
  static bool cellShows(int cell, int y, unsigned char ch) {
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 10; ++col) {
        // The leftmost pixel of a glyph row is bit 0x8000 and the tenth is 0x0040. Only black or
        // not black is compared, because glyph rows differ in shade; a visible star behind the
        // cell would therefore count as set pixels.
        bool set = (qz::consoleFont[ch][row] & (0x8000u >> col)) != 0;
        if ((pixel(cell * 10 + col, y + row) != kBlack) != set) return false;
      }
    return true;
  }
  // Reads a row back by comparing each cell with the printable glyphs in code order. An empty cell
  // reads as a blank, and a cell that matches none of them as '?'.
  static std::string rowText(int y, int cells) {
    std::string out;
    for (int c = 0; c < cells; ++c) {
      char found = '?';
      for (int ch = 0x20; ch < 0x7F; ++ch)
        if (cellShows(c, y, static_cast<unsigned char>(ch))) {
          found = static_cast<char>(ch);
          break;
        }
      out += found;
    }
    return out;
  }
  // The alphabet repeated, starting at position `from`, so letters(8, 192) equals the eight
  // characters at 192 in letters(200) and begins with 'K' (192 % 26 is 10).
  static std::string letters(size_t n, size_t from = 0) {
    std::string s;
    for (size_t i = from; i < from + n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
  }
};

constexpr int kInputY = 590;   // the input line's row
constexpr int kNewestY = 580;  // the newest log row

TEST_F(OverlayTest, BufferAndTextureSizes) {
  EXPECT_EQ(qz::glconBufferWidth(), 960);
  EXPECT_EQ(qz::glconBufferHeight(), 600);
  struct Case {
    uint32_t n, p;
  };
  // Zero rounds up to 1, and a power of two stays as it is. Above 0x80000000 no larger power fits
  // in 32 bits, so the result is 0.
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{5, 8}, Case{600, 1024}, Case{800, 1024}, Case{960, 1024},
                 Case{1024, 1024}, Case{0x80000001u, 0}})
    EXPECT_EQ(qz::nextPow2(c.n), c.p) << c.n;
}

// 200 characters at 96 to a row make rows of 96, 96 and 8, with the last one at the bottom.
TEST_F(OverlayTest, LongLineWithoutBlanksWrapsIntoRowsDrawnTopToBottom) {
  clearScreen();
  const std::string line = letters(200);
  write(line);
  render();
  EXPECT_EQ(rowText(kNewestY - 20, 96), line.substr(0, 96));
  EXPECT_EQ(rowText(kNewestY - 10, 96), line.substr(96, 96));
  EXPECT_EQ(rowText(kNewestY, 96), line.substr(192, 8) + std::string(88, ' '));
}

TEST_F(OverlayTest, WrapBreaksBeforeTheLastBlankAndTheNextRowStartsWithIt) {
  clearScreen();
  // 101 characters: the cut at 96 would fall among the b's, so the row ends before the blank at
  // index 90, and the next row holds that blank and the ten b's.
  write(std::string(90, 'a') + " " + std::string(10, 'b'));
  // A blank right before the cut: the row keeps it and the next starts with the word.
  write(std::string(95, 'c') + " def");
  render();
  EXPECT_EQ(rowText(kNewestY - 30, 96), std::string(90, 'a') + std::string(6, ' '));
  EXPECT_EQ(rowText(kNewestY - 20, 96), " " + std::string(10, 'b') + std::string(85, ' '));
  EXPECT_EQ(rowText(kNewestY - 10, 96), std::string(95, 'c') + " ");
  EXPECT_EQ(rowText(kNewestY, 96), "def" + std::string(93, ' '));
}

TEST_F(OverlayTest, ScrollingBackHidesTheNewestRowsAndEnterReturns) {
  clearScreen();
  write("first");
  write("second");
  write(letters(200));  // three rows
  // Code 26 scrolls back one row. Three of them push all rows of the long line below the view,
  // which leaves "second" at the bottom.
  for (int i = 0; i < 3; ++i) qz::glconCharInput(26);
  render();
  EXPECT_EQ(rowText(kNewestY, 6), "second");
  EXPECT_EQ(rowText(kNewestY - 10, 6), "first ");
  qz::glconCharInput(13);
  EXPECT_EQ(qz::glconScrollRows, 0);
  render();
  EXPECT_EQ(rowText(kNewestY, 8), letters(8, 192));
}

// The steps share one scroll position: two pages back give 56, one row forward 55, a page forward
// 27. The next page would lead to -1 and stops at 0, as does every further step forward.
TEST_F(OverlayTest, ScrollCodes) {
  struct Step {
    uint32_t code;
    int32_t rows;
  };
  // A page is r_conheight / 10 - 2 rows: 28 at the default height.
  const Step steps[] = {{7, 28}, {7, 56}, {27, 55}, {11, 27}, {11, 0}, {11, 0}, {27, 0}, {26, 1}, {13, 0}};
  for (const Step &s : steps) {
    qz::glconCharInput(s.code);
    EXPECT_EQ(qz::glconScrollRows, s.rows) << "code " << s.code;
  }
  qz::rConsoleHeight = 30;  // the page never drops below one row
  qz::glconCharInput(7);
  EXPECT_EQ(qz::glconScrollRows, 1);
}

TEST_F(OverlayTest, InputLineShowsItsEndWithPromptAndCursor) {
  const std::string text = letters(200);
  ASSERT_TRUE(qz::inputInsertText(text));
  qz::conInputChanged();
  render();
  EXPECT_TRUE(cellShows(0, kInputY, '>'));
  // Of the 96 cells the prompt takes one and the cursor one, which leaves 94 for text, so the view
  // starts at 200 - 94 = 106. Without the prompt it starts at 105.
  EXPECT_EQ(rowText(kInputY, 95).substr(1), text.substr(106));
  // The cursor block after the last character, its bottom row in the cursor colour.
  EXPECT_EQ(pixel(955, kInputY + 9), 0xFFFF7F00u);

  qz::rPromptChar = 1;  // a control character: no prompt, one more cell for the text
  render();
  EXPECT_EQ(rowText(kInputY, 95), text.substr(105));
  EXPECT_EQ(pixel(955, kInputY + 9), 0xFFFF7F00u);
}

TEST_F(OverlayTest, InputLineFollowsTheCursorHome) {
  const std::string text = letters(200);
  ASSERT_TRUE(qz::inputInsertText(text));
  qz::conInputChanged();
  render();
  qz::glconCharInput(5);  // home
  render();
  // The cursor block sits on the first character, just after the prompt.
  EXPECT_EQ(pixel(10, kInputY + 9), 0xFFFF7F00u);
  // The cursor covers the first character in cell 1, so the comparison starts at cell 2 with the
  // second character and runs to the right edge.
  EXPECT_EQ(rowText(kInputY, 96).substr(2), text.substr(1, 94));
}

TEST_F(OverlayTest, GlyphRowsDarkenUpwardsAndWrapToThePenColour) {
  clearScreen();
  qz::rConTextColor = 0x0A0AFF;
  write("g");
  render();
  const uint16_t *glyph = qz::consoleFont[static_cast<unsigned char>('g')];
  int r = 0x0A, g = 0x0A, b = 0xFF;
  for (int row = 9; row >= 0; --row) {
    uint32_t expected = kBlack | static_cast<uint32_t>(r << 16 | g << 8 | b);
    for (int col = 0; col < 10; ++col) {
      if (glyph[row] & (0x8000u >> col)) {
        EXPECT_EQ(pixel(col, kNewestY + row), expected) << "row " << row;
      }
    }
    // A channel that would fall below zero returns to its pen value: 0x0A runs 10, 3, 10, 3 going
    // up. Blue starts at 255 and never gets that low within ten rows.
    r = r - 7 < 0 ? 0x0A : r - 7;
    g = g - 7 < 0 ? 0x0A : g - 7;
    b = b - 7 < 0 ? 0xFF : b - 7;
  }
}

// Unlike glyphs, the block loses 8 per row and stops at zero: red runs 16, 8, 0, 0, and blue is
// zero from the second row up. Column 15 lies in the middle of cell 1, just after the prompt.
TEST_F(OverlayTest, CursorBlockDarkensUpwardsWithoutWrapping) {
  qz::rConCursorColor = 0x10FF05;
  render();  // empty input: the cursor stands right after the prompt
  int r = 0x10, g = 0xFF, b = 0x05;
  for (int row = 9; row >= 0; --row) {
    EXPECT_EQ(pixel(15, kInputY + row), kBlack | static_cast<uint32_t>(r << 16 | g << 8 | b)) << row;
    r = std::max(0, r - 8);
    g = std::max(0, g - 8);
    b = std::max(0, b - 8);
  }
}

// These bytes are negative where char is signed, so they must be taken as unsigned to index the
// 256-entry font.
TEST_F(OverlayTest, BytesOfTheUpperHalfDrawTheirOwnGlyphs) {
  clearScreen();
  write("\xC9\xCD\xBB\x80");
  render();
  EXPECT_TRUE(cellShows(0, kNewestY, 0xC9));
  EXPECT_TRUE(cellShows(1, kNewestY, 0xCD));
  EXPECT_TRUE(cellShows(2, kNewestY, 0xBB));
  EXPECT_TRUE(cellShows(3, kNewestY, 0x80));
}

TEST_F(OverlayTest, FontTable) {
  for (int ch : {0x00, 0x20, 0xFF})
    for (int row = 0; row < 10; ++row) EXPECT_EQ(qz::consoleFont[ch][row], 0) << ch;
  // A glyph is ten pixels wide, so the low six bits of its 16-bit row must stay clear.
  for (int ch = 0; ch < 256; ++ch)
    for (int row = 0; row < 10; ++row) EXPECT_EQ(qz::consoleFont[ch][row] & 0x3F, 0) << ch;
  for (int ch = 0x21; ch < 0x7F; ++ch) {
    bool any = false;
    for (int row = 0; row < 10; ++row) any = any || qz::consoleFont[ch][row] != 0;
    EXPECT_TRUE(any) << "printable " << static_cast<char>(ch) << " is blank";
  }
}

TEST_F(OverlayTest, StarBehindTheText) {
  clearScreen();
  qz::rConStarColor = 0x3F0000;
  render();
  // 960 x 600: radius 200, centre (480, 384); the circle's rightmost and lowest points.
  EXPECT_EQ(pixel(680, 384), 0xFF3F0000u);
  EXPECT_EQ(pixel(480, 584), 0xFF3F0000u);
  EXPECT_EQ(pixel(480, 384), kBlack);  // the centre stays empty
  int starPixels = 0;
  // Each comparison adds 0 or 1. The limit below is only a loose lower bound, so it does not fix
  // the exact outline.
  for (uint32_t p : qz::glconBuffer()) starPixels += p == 0xFF3F0000u;
  EXPECT_GT(starPixels, 2000);

  // Below a radius of 32 there is no star.
  qz::glconResize(90, 600, 1);
  qz::glconEnsureBuffer();
  render();
  for (uint32_t p : qz::glconBuffer()) ASSERT_NE(p, 0xFF3F0000u);
}

TEST_F(OverlayTest, AMultiMegabyteLineDrawsItsLastRowsOnly) {
  {
    qz::ConsoleLockGuard lock;
    // The limit is raised so that the line of just over 8 MiB can stay in the buffer, and is set
    // back at the end for the tests that follow.
    qz::conFindVar("con_bufmaxsize")->setIntValue(32u << 20, false);
  }
  std::string line(8u << 20, 'x');
  line += "END";
  write(line);
  render();
  // A length that divides evenly fills its last row, hence 96 instead of 0. Here 8388611 % 96 is
  // 35, so the row shows 32 x's and "END".
  const size_t lastRow = line.size() % 96 == 0 ? 96 : line.size() % 96;
  EXPECT_EQ(rowText(kNewestY, static_cast<int>(lastRow)), std::string(lastRow - 3, 'x') + "END");
  EXPECT_EQ(rowText(kNewestY - 10, 96), std::string(96, 'x'));
  {
    qz::ConsoleLockGuard lock;
    qz::conFindVar("con_bufmaxsize")->setIntValue(262144, false);
  }
}

// With false, glconRenderText draws only if something changed since the last drawing and returns
// whether it did. The first forced render uses up the changes made during set-up; after that new
// output, typed input and scrolling must each cause one redraw.
TEST_F(OverlayTest, RenderingOnlyWhenSomethingChanged) {
  render();
  {
    qz::ConsoleLockGuard lock;
    EXPECT_FALSE(qz::glconRenderText(false));
  }
  write("new");
  {
    qz::ConsoleLockGuard lock;
    EXPECT_TRUE(qz::glconRenderText(false));
    EXPECT_FALSE(qz::glconRenderText(false));
  }
  qz::glconCharInput('a');
  {
    qz::ConsoleLockGuard lock;
    EXPECT_TRUE(qz::glconRenderText(false));
  }
  qz::glconCharInput(26);  // scrolling forces a redraw
  {
    qz::ConsoleLockGuard lock;
    EXPECT_TRUE(qz::glconRenderText(false));
  }
}

// The console keeps its share of the window height: 600 of 600 becomes 300 of 300, and 200 of 600
// becomes 200 * 450 / 600 = 150.
TEST_F(OverlayTest, ConsoleHeightFollowsTheWindowHeight) {
  qz::rConsoleHeight = 600;
  qz::glconResize(960, 300, 1);
  EXPECT_EQ(qz::rConsoleHeight, 300);
  qz::glconResize(960, 600, 1);
  EXPECT_EQ(qz::rConsoleHeight, 600);
  qz::rConsoleHeight = 200;
  qz::glconResize(960, 450, 1);
  EXPECT_EQ(qz::rConsoleHeight, 150);
  // Out-of-range sizes and scales are ignored.
  for (auto [w, h, s] : {std::tuple{63, 600, 1}, std::tuple{960, 4097, 1}, std::tuple{960, 600, 0},
                         std::tuple{960, 600, 65}}) {
    // The window stands at 960 x 450, so a call applied even in part, such as its height of 600,
    // would show in the checks below.
    qz::glconResize(w, h, s);
    EXPECT_EQ(qz::glconWidth, 960);
    EXPECT_EQ(qz::glconHeight, 450);
    EXPECT_EQ(qz::rConsoleHeight, 150);
  }
}

TEST_F(OverlayTest, EnterQueuesTheLineAndKeepsItInHistory) {
  for (char c : std::string("echo from the overlay")) qz::glconCharInput(static_cast<unsigned char>(c));
  qz::glconCharInput(13);
  EXPECT_EQ(qz::conInputText(), "");
  EXPECT_EQ(qz::historyText(0), "echo from the overlay");
  // Enter only queues the command. Its output appears once the queue is run, which is why the
  // input line and history are checked first.
  qz::conRunQueue(262144);
  EXPECT_EQ(fakewin::lastLines(1), std::vector<std::string>{"from the overlay"});
  // Enter on an empty line queues nothing.
  qz::glconCharInput(13);
  EXPECT_TRUE(qz::conQueueEmpty());
}

// Code 0 means that the key press has no input code. Alt turns paging and history keys into
// scrolling by one row (26 back, 27 forward), while 'W' and 'Y' have a code only with Ctrl.
TEST(OverlayKeys, KeyPressesToInputCodes) {
  struct Case {
    int32_t key;
    uint32_t plain, alt, ctrl;
  };
  namespace Key = qz::Key;
  const Case cases[] = {
      {Key::Backspace, 8, 8, 8}, {Key::Tab, 9, 9, 9},      {Key::Enter, 13, 13, 13},
      {Key::PageUp, 7, 26, 7},   {Key::PageDown, 11, 27, 11}, {Key::Home, 5, 5, 5},
      {Key::End, 6, 6, 6},       {Key::Left, 3, 3, 3},     {Key::Right, 4, 4, 4},
      {Key::Up, 1, 26, 1},       {Key::Down, 2, 27, 2},    {Key::Insert, 14, 14, 14},
      {Key::Delete, 12, 12, 12}, {'W', 0, 0, 28},          {'Y', 0, 0, 25},
      {'A', 0, 0, 0},            {Key::PadEnter, 0, 0, 0}, {Key::F1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    qz::KeyEvent ev;
    ev.key = c.key;
    ev.pressed = true;
    EXPECT_EQ(qz::glconKeyToInputCode(ev), c.plain) << c.key;
    // Assigning replaces the earlier modifier, so Alt and Ctrl are each tested alone.
    ev.mods = qz::KeyMod::Alt;
    EXPECT_EQ(qz::glconKeyToInputCode(ev), c.alt) << c.key;
    ev.mods = qz::KeyMod::Ctrl;
    EXPECT_EQ(qz::glconKeyToInputCode(ev), c.ctrl) << c.key;
  }
}

}  // namespace
