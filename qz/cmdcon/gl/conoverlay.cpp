/*
 * Paints the console into a pixel buffer in memory, uploads it as a texture and draws that as one
 * blended quad over the game's frame. glconDraw() drives it all: it reports visibility changes,
 * makes the buffer and texture when needed, repaints only if text changed, then draws inside a
 * scope that saves and restores the OpenGL state. glconCharInput() changes the scroll position and
 * the input line and asks for a repaint; both functions hold the console lock while they touch
 * that shared state. glconInit() must run once first, and nothing is drawn until glconResize() has
 * set a size.
 */
#include "qz/cmdcon/gl/conoverlay.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string_view>
#include <vector>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/confont.h"
#include "qz/cmdcon/gl/glcaps.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/common/fatal.h"
#include "qz/glbinds/utils.h"
#include "qz/sys/gl.h"

namespace qz {

// Settings that glconInit() registers as console variables. The drawing code reads them directly,
// so a change in colour shows up at the next repaint, while visibility, height and alpha take
// effect at the next draw.
bool rConsoleVisible = false;
int32_t rConsoleHeight = 300;
uint32_t rConTextColor = 0x00FF00u;
uint32_t rConCursorColor = 0xFF7F00u;
uint32_t rConInputColor = 0xFFFF00u;
uint32_t rConPromptColor = 0xFFFFFFu;
uint32_t rConStarColor = 0x3F0000u;
// A value below 0x20 hides the prompt and gives its cell to the input text.
char rPromptChar = '>';
float rConAlpha = 0.8f;

// The scale doubles as the initialised mark: 0 means glconInit() has not run. A height of 0 means
// no size is known yet and turns drawing off.
int32_t glconWidth = 0, glconHeight = 0, glconScale = 0;
// Counted in rows as they appear after wrapping, not in log lines; 0 shows the end of the log.
int32_t glconScrollRows = 0;
// Called by glconCheckVisibility() on a change, either may be empty. glconDraw() calls them before
// it takes the console lock.
std::function<void()> glconOnShow, glconOnHide;

namespace {

// Opaque alpha in the top byte. Pixels are 0xAARRGGBB, which on a little-endian machine is the
// byte order GL_BGRA expects.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kHex = static_cast<uint32_t>(ConVarAttr::Hex);

// Rows follow each other from the top, convbufW pixels each. Empty means there is no buffer, and
// then both sizes are 0.
std::vector<uint32_t> convbuf;
int32_t convbufW = 0, convbufH = 0;
GLuint convbufTexId = 0;
// Stays set after a failure, so glconDraw() gives up early instead of trying the allocation again
// every frame.
bool convbufAllocFailed = false;

// Top left pixel of the next character cell. drawChar() moves it to the right; going to another
// row is up to the caller.
int32_t glconPenX = 0, glconPenY = 0;
uint32_t glconPenColor = kBlack;
// Change counts at the last repaint. glconRenderText() compares them with the live ones to skip
// work.
uint32_t glconLastOutputCount = 0, glconLastInputCount = 0;
int32_t glconInputScroll = 0;
// -1 matches no cursor position, so the first draw counts as a move.
int64_t glconLastCursor = -1;
bool glconLastVisible = false;

// Row ends of the log line being drawn, kept between redraws so a long line costs no
// allocation each time.
std::vector<uint32_t> rowEnds;

// Clears the remembered count, so the comparison in glconRenderText() sees a difference from any
// live count other than 0.
void forceRedraw() { glconLastOutputCount = 0; }

void plot(int32_t x, int32_t y, uint32_t c) {
  // All clipping happens here, so the shapes and glyphs may run over any edge. Negative values
  // must be caught before the casts to size_t.
  if (x < 0 || y < 0 || x >= convbufW || y >= convbufH) return;
  convbuf[static_cast<size_t>(y) * static_cast<size_t>(convbufW) + static_cast<size_t>(x)] = c;
}

void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {
  int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  // Steps along the longer axis, so the line has no gaps, and plots both end points. err holds the
  // doubled distance from the ideal line, which keeps it all in integers: from (0,0) to (4,2) the
  // pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
  if (dx >= dy) {
    int32_t err = 2 * dy - dx;
    for (int32_t i = 0; i <= dx; ++i) {
      plot(x0, y0, c);
      if (err >= 0) {
        y0 += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x0 += sx;
    }
  } else {
    int32_t err = 2 * dx - dy;
    for (int32_t i = 0; i <= dy; ++i) {
      plot(x0, y0, c);
      if (err >= 0) {
        x0 += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y0 += sy;
    }
  }
}

void drawCircle(int32_t cx, int32_t cy, int32_t r, uint32_t c) {
  if (r <= 0) return;
  if (r == 1) {
    plot(cx, cy, c);
    return;
  }
  // Walks one eighth of the circle from the rightmost point and mirrors it seven times. err shows
  // when the curve has moved inward by a pixel: for r = 3 the points are (3,0) and (3,1), then x
  // drops to 2 and the loop ends at (2,2).
  int32_t x = r, y = 0, err = -r;
  while (x > y) {
    plot(cx + x, cy + y, c);
    plot(cx - x, cy + y, c);
    plot(cx + x, cy - y, c);
    plot(cx - x, cy - y, c);
    plot(cx + y, cy + x, c);
    plot(cx - y, cy + x, c);
    plot(cx + y, cy - x, c);
    plot(cx - y, cy - x, c);
    err += 2 * y + 1;
    ++y;
    if (err >= 0) {
      --x;
      err -= 2 * x;
    }
  }
  // The loop stops when x and y meet or have just crossed, so the last point, at the diagonal, is
  // still to be plotted. Four mirrors are enough there.
  plot(cx + x, cy + y, c);
  plot(cx - x, cy + y, c);
  plot(cx + x, cy - y, c);
  plot(cx - x, cy - y, c);
}

void drawStar() {
  int32_t w = convbufW, h = convbufH;
  int32_t r = std::min(w, h) / 3;
  // On a small buffer the star is left out altogether.
  if (r < 32) return;
  // The circle ends 16 pixels above the bottom edge: with 800 x 600 the radius is 200 and the
  // centre is (400, 384).
  int32_t cx = w / 2, cy = h - r - 16;
  uint32_t c = kBlack | (rConStarColor & 0xFFFFFFu);
  drawCircle(cx, cy, r, c);
  int32_t px[5], py[5];
  for (int k = 0; k < 5; ++k) {
    // Five points 72 degrees apart, starting at 18. As y grows downward, the one at 90 degrees (k
    // = 1) is the lowest.
    double a = (18.0 + 72.0 * k) * std::numbers::pi / 180.0;
    px[k] = static_cast<int32_t>(std::cos(a) * r + cx);
    py[k] = static_cast<int32_t>(std::sin(a) * r + cy);
  }
  // Joining each point to the next but one gives the five crossing strokes of the star; joining
  // neighbours would give a pentagon.
  for (int i = 0; i < 5; ++i) drawLine(px[i], py[i], px[(i + 2) % 5], py[(i + 2) % 5], c);
}

void drawChar(char ch) {
  // Bytes above 0x7F are glyphs of the upper half, never negative indices.
  const uint16_t *glyph = consoleFont[static_cast<unsigned char>(ch)];
  const int32_t pr = (glconPenColor >> 16) & 0xFF, pg = (glconPenColor >> 8) & 0xFF, pb = glconPenColor & 0xFF;
  int32_t r = pr, g = pg, b = pb;
  // Goes from the bottom row up, 7 darker per row, for a vertical shade: a channel of 255 ends at
  // 192 in the top row. A channel that would fall below 0 starts again at the pen's value, so 10
  // runs 10, 3, 10, and a 0 stays 0.
  for (int row = 9; row >= 0; --row) {
    uint32_t c = kBlack | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    uint16_t bits = glyph[row];
    // The leftmost column is the top bit of the 16-bit row.
    for (int col = 0; col < 10; ++col)
      if (bits & (0x8000u >> col)) plot(glconPenX + col, glconPenY + row, c);
    r = r - 7 < 0 ? pr : r - 7;
    g = g - 7 < 0 ? pg : g - 7;
    b = b - 7 < 0 ? pb : b - 7;
  }
  glconPenX += 10;
}

// Fills the whole cell and leaves the pen where it is, so the character drawn next lands on top of
// the block. Unlike the glyph shading, each channel stops at 0.
void drawCursor() {
  int32_t r = (glconPenColor >> 16) & 0xFF, g = (glconPenColor >> 8) & 0xFF, b = glconPenColor & 0xFF;
  for (int row = 9; row >= 0; --row) {
    uint32_t c = kBlack | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    for (int col = 0; col < 10; ++col) plot(glconPenX + col, glconPenY + row, c);
    r = std::max(0, r - 8);
    g = std::max(0, g - 8);
    b = std::max(0, b - 8);
  }
}

// Replaces the top byte of the setting, so whatever was typed there cannot make the text
// transparent: 0x12345678 becomes 0xFF345678.
void setPenColor(uint32_t rgb) { glconPenColor = kBlack | (rgb & 0xFFFFFFu); }

// The cast makes bytes from 0x80 up count as printable; as a signed char they would be negative
// and hide the prompt.
bool promptShown() { return static_cast<unsigned char>(rPromptChar) >= 0x20; }

void drawInputLine() {
  const int32_t w = convbufW, h = convbufH;
  // The input takes the bottom 10 pixels of the buffer, and drawLog() starts one row above.
  glconPenY = h - 10;
  glconPenX = 0;
  std::string_view text = conInputText();
  const int64_t len = static_cast<int64_t>(text.size());
  const int64_t cur = conInputCursor();
  // Text cells with one kept back for a cursor behind the last character. A width of 800 gives 79,
  // or 78 with the prompt; the loop below draws wc + 1 cells, so prompt and text fill exactly 80.
  int64_t wc = w / 10 - 1;
  if (promptShown()) --wc;
  if (wc < 2) wc = 2;
  int64_t s = glconInputScroll;
  if (cur == len) {
    // Typing at the end keeps the cursor in the last cell: with 100 characters and wc = 78 the
    // view starts at 22, so characters 22 to 99 and the cursor are visible.
    s = len - wc;
  } else if (cur != glconLastCursor) {
    // Scrolls only when the cursor reaches an edge, and then leaves one character visible before
    // it on the left. A cursor that has not moved keeps the view as it was.
    if (cur <= glconInputScroll) s = cur - 1;
    else if (cur - glconInputScroll >= wc - 1) s = cur - wc + 1;
  }
  // A text shorter than the row gives a negative start in the first case.
  if (s < 0) s = 0;
  glconInputScroll = static_cast<int32_t>(s);
  glconLastCursor = cur;
  if (promptShown()) {
    setPenColor(rConPromptColor);
    drawChar(rPromptChar);
  }
  setPenColor(rConInputColor);
  for (int64_t i = s; i <= s + wc; ++i) {
    // The block goes first and the character over it, with the input colour put back in between.
    // At the end of the text i equals len, so there is a cursor but no character.
    if (i == cur) {
      uint32_t pen = glconPenColor;
      setPenColor(rConCursorColor);
      drawCursor();
      glconPenColor = pen;
    }
    if (i >= 0 && i < len) drawChar(text[static_cast<size_t>(i)]);
  }
}

bool isWrapBlank(char c) { return c == ' ' || c == '\t'; }

// The end of the row that starts at `start`: as many 10-pixel cells as fit in the width,
// broken before the last blank when a word would be cut.
uint32_t measureRow(const ConLine &line, uint32_t start, uint32_t len, int32_t w) {
  int32_t px = 0;
  int64_t lastBlank = -1;
  int32_t lastBlankPx = 0;
  for (uint32_t i = start; i < len; ++i) {
    if (px + 10 > w) {
      // Breaks at the blank only when the limit falls inside a word. With 10 cells, "hello bigger"
      // would be cut between 'g' and 'e', so the row ends at 5 and the next one starts with the
      // blank. A blank in the first cell is no use, as the row would be empty.
      if (lastBlank >= 0 && lastBlankPx > 0 && !isWrapBlank(line[i]) && !isWrapBlank(line[i - 1]))
        return static_cast<uint32_t>(lastBlank);
      return i;
    }
    if (isWrapBlank(line[i])) {
      lastBlank = i;
      lastBlankPx = px;
    }
    px += 10;
  }
  return len;
}

// One log line, its rows drawn bottom-up: the last row lowest, each row scrolled out while
// the scroll count lasts. The rows are found front to back first, without recursion, so a
// line of any length costs neither stack nor more than one pass.
void drawLogLine(const ConLine &line, int32_t &scroll) {
  const uint32_t len = line.length();
  // A line already above the top edge costs nothing, and an empty line takes up no row.
  if (glconPenY + 10 <= 0 || len == 0) return;
  rowEnds.clear();
  for (uint32_t start = 0; start < len;) {
    uint32_t end = measureRow(line, start, len, convbufW);
    if (end <= start) end = start + 1;  // a width below one cell still makes progress
    rowEnds.push_back(end);
    start = end;
  }
  for (size_t k = rowEnds.size(); k-- > 0;) {
    if (glconPenY + 10 <= 0) break;  // the pen only moves up: nothing more is visible
    // scroll is shared by all lines of one repaint, so rows skipped here count for the lines that
    // follow: with 2 left, a line of three rows shows only its first.
    if (scroll > 0) {
      --scroll;
      continue;
    }
    uint32_t start = k == 0 ? 0 : rowEnds[k - 1];
    for (uint32_t i = start; i < rowEnds[k]; ++i) drawChar(line[i]);
    glconPenY -= 10;
    glconPenX = 0;
  }
}

void drawLog() {
  glconPenY = convbufH - 20;
  glconPenX = 0;
  setPenColor(rConTextColor);
  // A copy, because drawLogLine() counts it down; the real position must survive the repaint.
  int32_t scroll = glconScrollRows;
  // The first line of the range is drawn lowest and later ones above it, until the pen leaves the
  // top of the buffer.
  for (ConLineRange lines = conOutputLines(); !lines.empty(); lines.popFront()) {
    if (glconPenY <= -10) break;
    drawLogLine(lines.front(), scroll);
  }
}

// Rows moved by a page key: a height of 300 gives 28. The lower limit of 1 keeps the keys working
// on a very low console.
int32_t pageRows() { return std::max(1, rConsoleHeight / 10 - 2); }

// ---- OpenGL side

// While one lives, texture uploads read client memory even when the game left a pixel unpack
// buffer bound (the upload would read that buffer instead); the binding is put back after.
class ClientMemoryUnpack {
public:
  ClientMemoryUnpack() {
    // Without buffer support bound_ stays 0, so the destructor makes no call through the missing
    // function either.
    if (!glCaps().pixelBuffers) return;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound_);
    if (bound_) glCaps().bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  ~ClientMemoryUnpack() {
    if (bound_) glCaps().bindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(bound_));
  }
  ClientMemoryUnpack(const ClientMemoryUnpack &) = delete;
  ClientMemoryUnpack &operator=(const ClientMemoryUnpack &) = delete;

private:
  GLint bound_ = 0;
};

// Uploads the buffer into the bound texture with the default pixel-store state, which is
// saved and restored around it.
void uploadBuffer() {
  // Expects a 2D texture at least as large as the buffer to be bound already. Row length, skips
  // and alignment left over from the game would make OpenGL read the wrong bytes.
  ClientMemoryUnpack fromClient;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  // 0 means the rows are as long as the uploaded image is wide, which is how convbuf is laid out.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, convbufW, convbufH, GL_BGRA, GL_UNSIGNED_BYTE, convbuf.data());
  glPopClientAttrib();
}

void freeBuffer() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint32_t>().swap(convbuf);
  convbufW = convbufH = 0;
}

// True when it created the texture (with the buffer's contents).
bool glconEnsureTexture() {
  if (convbufAllocFailed || glconHeight == 0 || convbufTexId != 0) return false;
  GLuint id = 0;
  {
    // No data: storage only, not the start of the game's pixel buffer.
    ClientMemoryUnpack fromClient;
    // Sides are rounded up to powers of two, so 800 x 600 gets a 1024 x 1024 texture and the image
    // fills only its top left part. glconDraw() scales its texture coordinates to match.
    id = oglCreateTexture(static_cast<int>(nextPow2(static_cast<uint32_t>(convbufW))),
                          static_cast<int>(nextPow2(static_cast<uint32_t>(convbufH))), nullptr);
  }
  if (id == 0) {
    freeBuffer();
    convbufAllocFailed = true;
    return false;
  }
  GLint prev = 0;
  // This runs before glconDraw() saves the game's state, so the binding has to be put back here.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, id);
  uploadBuffer();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
  convbufTexId = id;
  return true;
}

}  // namespace

namespace detail {
void glconOverlayResetForTests() {
  rConsoleVisible = false;
  glconLastVisible = false;
  glconScrollRows = 0;
  glconInputScroll = 0;
  glconLastCursor = -1;
  forceRedraw();
  // The texture belonged to a context that may be gone; the next draw makes both anew.
  convbufTexId = 0;
  freeBuffer();
}
}  // namespace detail

void glconInit() {
  // A second call would register every variable again.
  QZ_ASSERT(glconScale == 0, "cmdcon already initialized");
  // A provisional size, needed only for the limits and the default below. The upper bound of
  // r_conheight is read from it once, at registration, and is 600.
  glconWidth = 800;
  glconHeight = 600;
  glconScale = 1;
  conRegVar(rConsoleVisible, "r_console", "console visibility");
  conRegVar(rConsoleHeight, 30, glconHeight, "r_conheight", "console height");
  conRegVar(rConTextColor, "r_contextcolor", "console log text color, 0xrrggbb", kHex);
  conRegVar(rConCursorColor, "r_concursorcolor", "console cursor color, 0xrrggbb", kHex);
  conRegVar(rConInputColor, "r_coninputcolor", "console input color, 0xrrggbb", kHex);
  conRegVar(rConPromptColor, "r_conpromptcolor", "console prompt color, 0xrrggbb", kHex);
  conRegVar(rConStarColor, "r_constarcolor", "console star color, 0xrrggbb", kHex);
  conRegVar(rPromptChar, "r_conpromptchar", "console prompt character");
  conRegVar(rConAlpha, "r_conalpha", "console transparency (0 is fully transparent, 1 is opaque)");
  rConsoleHeight = glconHeight / 2;
  // Back to "no size yet", so glconDraw() does nothing until glconResize() is called.
  glconHeight = 0;
  // Only sets a flag; ending the program is left to whoever reads it.
  conRegFunc([] { vquitRequested.store(true); }, "quit", "quit");
}

bool glconVisible() { return rConsoleVisible; }

void glconResize(int32_t width, int32_t height, int32_t scale) {
  // A size or scale outside these limits is ignored as a whole and the old values stay.
  if (width < 64 || width > 4096 || height < 64 || height > 4096 || scale < 1 || scale > 64) return;
  glconScale = scale;
  // With the size unchanged and a buffer present only the scale is new, and that needs no new
  // pixels.
  if (width == glconWidth && height == glconHeight && !convbuf.empty()) return;
  // Keeps the console's share of the screen: 300 of 600 becomes 450 of 900. The first call has no
  // old height to divide by and skips this.
  if (rConsoleHeight > 0 && glconHeight != 0)
    rConsoleHeight = static_cast<int32_t>(static_cast<double>(rConsoleHeight) / glconHeight * height);
  // Makes no OpenGL call. glconEnsureBuffer() notices the different size at the next draw and
  // replaces buffer and texture there.
  glconWidth = width;
  glconHeight = height;
  if (height < rConsoleHeight) rConsoleHeight = height;
}

void glconCheckVisibility() {
  if (rConsoleVisible == glconLastVisible) return;
  // Stored before the hooks run, so a hook that leads back here finds nothing changed and is not
  // called again.
  glconLastVisible = rConsoleVisible;
  if (glconLastVisible) {
    if (glconOnShow) glconOnShow();
  } else if (glconOnHide) {
    glconOnHide();
  }
}

// True when a new, blank buffer was made, which glconDraw() uses to force a repaint.
bool glconEnsureBuffer() {
  if (convbufAllocFailed) return false;
  int32_t w = glconWidth, h = glconHeight == 0 ? 600 : glconHeight;
  if (!convbuf.empty() && convbufW == w && convbufH == h) return false;
  // The texture was made for the old size. Clearing the name makes glconEnsureTexture() create
  // another; deleting it needs the OpenGL context to be current.
  if (convbufTexId != 0) {
    glDeleteTextures(1, &convbufTexId);
    convbufTexId = 0;
  }
  try {
    convbuf.assign(static_cast<size_t>(w) * static_cast<size_t>(h), kBlack);
  } catch (const std::bad_alloc &) {
    freeBuffer();
    convbufAllocFailed = true;
    return false;
  }
  convbufW = w;
  convbufH = h;
  return true;
}

// Returns whether the pixels changed, and so whether the texture needs an upload. An idle console
// stops at the comparison of the two counts.
bool glconRenderText(bool force) {
  if (convbuf.empty() || convbufH == 0) return false;
  uint32_t out = conOutputChangeCount(), in = conInputChangeCount();
  if (!force && out == glconLastOutputCount && in == glconLastInputCount) return false;
  std::fill(convbuf.begin(), convbuf.end(), kBlack);
  glconLastOutputCount = out;
  glconLastInputCount = in;
  // The star goes first because later pixels simply overwrite it.
  drawStar();
  drawInputLine();
  drawLog();
  return true;
}

// The span points into the live buffer and is no longer valid once that is resized or freed.
std::span<const uint32_t> glconBuffer() { return convbuf; }
int32_t glconBufferWidth() { return convbufW; }
int32_t glconBufferHeight() { return convbufH; }

void glconCharInput(uint32_t code) {
  if (code == 0) return;
  // The scroll position and the input line are also read by glconDraw() under this lock.
  ConsoleLockGuard lock;
  switch (code) {
    case 7:
      // 7 and 11 move by a page up and down, 26 and 27 by a single row; going down stops at 0, the
      // end of the log.
      glconScrollRows += pageRows();
      forceRedraw();
      break;
    case 11:
      if (glconScrollRows > 0) {
        glconScrollRows = std::max(0, glconScrollRows - pageRows());
        forceRedraw();
      }
      break;
    case 26:
      ++glconScrollRows;
      forceRedraw();
      break;
    case 27:
      if (glconScrollRows > 0) {
        --glconScrollRows;
        forceRedraw();
      }
      break;
    case 13:
      // Enter first jumps back to the end of the log, even on an empty line.
      if (glconScrollRows != 0) {
        glconScrollRows = 0;
        forceRedraw();
      }
      if (!conInputText().empty()) {
        // The text has to be queued before the next call empties the line it is read from.
        queueAppendLine(conInputText());
        conClearInputLine(true);
        forceRedraw();
      }
      break;
    default: {
      // The count shows whether the code really altered the line; one that had no effect causes no
      // repaint.
      uint32_t before = conInputChangeCount();
      conAddInputChar(code);
      if (conInputChangeCount() != before) forceRedraw();
      break;
    }
  }
}

// Turns a key event into the codes glconCharInput() takes; 0 means the key has none, and
// glconCharInput() ignores it.
uint32_t glconKeyToInputCode(const KeyEvent &ev) {
  const bool alt = (ev.mods & KeyMod::Alt) != 0;
  // Alt wins over Ctrl, so W or Y with both held gives 0.
  const bool ctrl = !alt && (ev.mods & KeyMod::Ctrl) != 0;
  switch (ev.key) {
    case Key::Backspace: return 8;
    case Key::Tab: return 9;
    case Key::Enter: return 13;
    case Key::PageUp: return alt ? 26 : 7;
    case Key::PageDown: return alt ? 27 : 11;
    case Key::Home: return 5;
    case Key::End: return 6;
    case Key::Left: return 3;
    case Key::Right: return 4;
    case Key::Up: return alt ? 26 : 1;
    case Key::Down: return alt ? 27 : 2;
    case Key::Insert: return 14;
    case Key::Delete: return 12;
    case 'W': return ctrl ? 28 : 0;
    case 'Y': return ctrl ? 25 : 0;
    default: return 0;
  }
}

namespace {

// Every piece of OpenGL state the overlay's draw changes: saved on construction (matrices and
// attributes pushed, the rest read), put back on destruction, so the game finds its state as it
// left it. Texture work in between happens on unit 0.
class OverlayGLState {
public:
  explicit OverlayGLState(const GLCaps &caps) : caps_(caps) {
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
    if (caps_.multitexture) {
      glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
      // Unit 0 must be active before the bindings are read, since each unit has its own. The
      // game's active unit was read just before.
      caps_.activeTexture(GL_TEXTURE0);
    }
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D_);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &textureCube_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    if (caps_.shaders) glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    if (caps_.framebuffers) {
      glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb_);
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb_);
    }
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode_);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // The quad's texture coordinates must arrive unchanged, so the matrix is reset right after it
    // is saved. Projection and model view are loaded by setOverlayState().
    glLoadIdentity();
    if (caps_.imaging) {
      glMatrixMode(GL_COLOR);
      glPushMatrix();
      glLoadIdentity();
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
  }

  ~OverlayGLState() {
    // The framebuffers first: the attribute stack holds the game framebuffer's draw buffer,
    // which is an error to restore while the default framebuffer is bound.
    if (caps_.framebuffers) {
      caps_.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFb_));
      caps_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFb_));
    }
    // The attributes were pushed with unit 0 active, so that unit is active again here and the
    // texture matrix popped below is the one that was pushed.
    glPopAttrib();
    if (caps_.imaging) {
      glMatrixMode(GL_COLOR);
      glPopMatrix();
    }
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(matrixMode_));
    // The two bindings below belong to unit 0, so the game's own unit is selected only after them.
    if (caps_.multitexture) caps_.activeTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(textureCube_));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture2D_));
    if (caps_.multitexture) caps_.activeTexture(static_cast<GLenum>(activeTexture_));
    if (caps_.shaders) caps_.useProgram(static_cast<GLuint>(program_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  }

  OverlayGLState(const OverlayGLState &) = delete;
  OverlayGLState &operator=(const OverlayGLState &) = delete;

private:
  const GLCaps &caps_;
  GLint matrixMode_ = 0, activeTexture_ = GL_TEXTURE0, texture2D_ = 0, textureCube_ = 0, program_ = 0, readFb_ = 0,
        drawFb_ = 0;
  GLint viewport_[4] = {0, 0, 0, 0};
  GLint envMode_ = GL_MODULATE;
};

// The state the overlay draws with: the default framebuffer and no program, a w x h pixel
// projection at scale s, blending on, and every switch off that would change the quad.
void setOverlayState(int32_t w, int32_t h, int32_t s) {
  // Call it only while an OverlayGLState is alive, since nothing changed here is put back by this
  // function.
  const GLCaps &caps = glCaps();
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  if (caps.framebuffers) caps.bindFramebuffer(GL_FRAMEBUFFER, 0);
  if (caps.shaders) caps.useProgram(0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Puts the origin at the top left with y downward, like the pixel buffer. The viewport has the
  // same size, so one unit is one window pixel and a buffer pixel covers s x s of them.
  glOrtho(0, w * s, h * s, 0, -1, 1);
  glViewport(0, 0, w * s, h * s);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (GLenum cap : {GL_LIGHTING, GL_DITHER, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE,
                     GL_POLYGON_OFFSET_FILL, GL_ALPHA_TEST, GL_FOG, GL_COLOR_LOGIC_OP, GL_INDEX_LOGIC_OP,
                     GL_POLYGON_SMOOTH})
    glDisable(cap);
  // Targets that would take precedence over the 2D texture, and generated coordinates.
  for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
                     GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    glDisable(cap);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Multiplies the opaque texture by the quad's colour, so the alpha given to glColor4f becomes
  // the transparency of the whole console.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

}

}  // namespace

void glconDraw() {
  // Comes before the early return, otherwise hiding the console would never reach the hide hook.
  glconCheckVisibility();
  if (!rConsoleVisible || glconHeight == 0) return;
  ConsoleLockGuard lock;
  // The order matters: the buffer must exist before text is painted, and the painting must be done
  // before a new texture is filled from it.
  bool madeBuffer = glconEnsureBuffer();
  if (convbufAllocFailed) return;
  bool rendered = glconRenderText(madeBuffer);
  bool madeTexture = glconEnsureTexture();
  if (convbufAllocFailed) return;

  const int32_t w = convbufW, h = convbufH, s = glconScale;
  // Lives to the end of the function; its destructor gives the game its state back after the quad
  // is drawn.
  OverlayGLState saved(glCaps());
  setOverlayState(w, h, s);
  glBindTexture(GL_TEXTURE_2D, convbufTexId);
  // A texture made in this call already holds the current pixels, so only an older one needs the
  // upload.
  if (rendered && !madeTexture) uploadBuffer();

  float alpha = rConAlpha;
  if (!(alpha >= 0.0f)) alpha = 0.0f;  // NaN too
  if (alpha > 1.0f) alpha = 1.0f;
  // The used part of the texture: 800 of 1024 is 0.78125, and 600 of 1024 is 0.5859375.
  const float tw = static_cast<float>(w) / static_cast<float>(nextPow2(static_cast<uint32_t>(w)));
  const float th = static_cast<float>(h) / static_cast<float>(nextPow2(static_cast<uint32_t>(h)));
  const float x1 = static_cast<float>(w * s);
  // The quad keeps the buffer's full height and is moved up so that its lower edge sits at the
  // console height. With h = 600, a height of 300 and scale 1 it runs from -300 to 300, so the
  // lower half, with the input line, is what shows.
  const float yTop = static_cast<float>(-(h - rConsoleHeight) * s), yBottom = static_cast<float>(rConsoleHeight * s);
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, yTop);
  glTexCoord2f(tw, 0.0f);
  glVertex2f(x1, yTop);
  glTexCoord2f(tw, th);
  glVertex2f(x1, yBottom);
  glTexCoord2f(0.0f, th);
  glVertex2f(0.0f, yBottom);
  glEnd();
}

}  // namespace qz
