// The atlas on a real OpenGL context: an Xvfb server that the tests start themselves on a free
// display, Mesa's software renderer, a window of the shell's SDL backend. Textures are read
// back with glGetTexImage, drawn quads with glReadPixels; the PNG dumps are read back with
// libpng. Skipped, with the reason, only when no X server can be started here.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/tatlas/tatlas.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/cmdcon/gl/glwindow.h"
#include "qz/cmdcon/gl/tests/fakewindow.h"
#include "qz/cmdcon/gl/tests/xserver.h"
#include "qz/cmdcon/tests/contest.h"
#include "qz/glbinds/utils.h"
#include "qz/startup/startup.h"

namespace {

using brindle::AtlasItem;
using brindle::TexAtlas;

using qztest::XServer;

// Red grows with x, green with y and blue with x * y, so a shifted, flipped or transposed copy is
// likely to show up in a comparison. Red sits in the lowest byte, the order GL_RGBA bytes have in
// a little-endian word. For seed 7 at (1, 2): red (259 + 29) & 255 = 32, green 77 + 46 = 123, blue
// 7 + 2 = 9, giving 0xFF097B20.
std::vector<uint32_t> gradient(int w, int h, uint32_t seed) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y * w + x)] =
          0xFF000000u | ((seed * 37u + static_cast<uint32_t>(x) * 29u) & 0xFFu) |
          (((seed * 11u + static_cast<uint32_t>(y) * 23u) & 0xFFu) << 8) | (((seed + static_cast<uint32_t>(x * y)) & 0xFFu) << 16);
  return px;
}

// An item as the game draws its sprites: one textured quad of the item's own size.
void drawItem(const AtlasItem &it, float x, float y) {
  // The corners run top-left, top-right, bottom-right, bottom-left with y growing downwards, so
  // uv.y0 belongs to the upper edge. This needs the projection of oglSetup2D; at scale 1 one texel
  // then covers one pixel.
  const float w = static_cast<float>(it.rect.w), h = static_cast<float>(it.rect.h);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, it.texid);
  glBegin(GL_QUADS);
  glTexCoord2f(it.uv.x0, it.uv.y0);
  glVertex2f(x, y);
  glTexCoord2f(it.uv.x1, it.uv.y0);
  glVertex2f(x + w, y);
  glTexCoord2f(it.uv.x1, it.uv.y1);
  glVertex2f(x + w, y + h);
  glTexCoord2f(it.uv.x0, it.uv.y1);
  glVertex2f(x, y + h);
  glEnd();
}

// Each test gets its own window and context, with the global atlas list emptied before and after
// it, because atlases, sizes and the debug switch are shared by the whole process.
class AtlasGLTest : public ::testing::Test {
protected:
  // Large enough for the quad drawn at (20, 30): 12 by 10 pixels end at column 31 and row 39,
  // leaving a margin that can be checked for stray pixels.
  static constexpr int kW = 64, kH = 48;

  void SetUp() override {
    // A skip returns from here before a window exists, yet googletest still calls TearDown, which
    // therefore has to cope with a null window_.
    if (!XServer::instance().ok()) GTEST_SKIP() << "no X server could be started: " << XServer::instance().error();
    contest::start();
    brindle::detail::atlasResetForTests();
    brindle::atlasW = 256;
    brindle::atlasH = 256;
    brindle::dbgAtlasRect = false;
    window_ = qz::GLWindow::createSdl(kW, kH, "atlas test", false);
    window_->makeCurrent();
  }
  void TearDown() override {
    // Textures belong to the window's context, so they are freed while it still exists, and before
    // the reset empties the list that holds their names.
    for (TexAtlas &a : brindle::atlases)
      if (window_) a.freeTexture();
    brindle::detail::atlasResetForTests();
    brindle::dbgAtlasRect = false;
    window_.reset();
  }

  // The texture's level 0 as pixel words.
  static std::vector<uint32_t> textureWords(unsigned tex, int w, int h) {
    // The filler is a recognisable non-zero word, so a read that writes nothing can't pass for an
    // empty texture.
    std::vector<uint32_t> out(static_cast<size_t>(w * h), 0x12345678u);
    // The caller's binding is put back afterwards; reading a texture must not disturb the tests
    // that check what is bound.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return out;
  }
  static GLint boundTexture() {
    GLint t = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &t);
    return t;
  }
  // Red, green, blue of the back buffer at (x, y) counted from the top.
  static std::array<int, 3> rgbAt(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // glReadPixels counts rows from the bottom: row 0 from the top is row 47 of the 48.
    glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // Splits a pixel word the way rgbAt returns it: 0xFF097B20 becomes {32, 123, 9}. Alpha is
  // dropped, as the comparison is about visible colour.
  static std::array<int, 3> rgbOf(uint32_t c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
  }

  std::unique_ptr<qz::GLWindow> window_;
};

TEST_F(AtlasGLTest, UploadGivesEveryAtlasAndItemItsTextureAndKeepsTheBinding) {
  brindle::addAtlasImage("a", gradient(16, 16, 1), 16, 16);
  brindle::addAtlasImage("b", gradient(300, 20, 2), 300, 20);  // wider than the sizes: a second atlas
  ASSERT_EQ(brindle::atlases.size(), 2u);
  // An unrelated texture is bound first, so an upload that leaves its own texture or 0 bound is
  // noticed.
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);

  brindle::uploadAtlases();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(boundTexture(), static_cast<GLint>(other));
  // Each atlas is read at its own width and height, since the one made for the 300 pixel picture
  // need not be 256 wide.
  for (const TexAtlas &a : brindle::atlases) {
    ASSERT_NE(a.texid, 0u);
    EXPECT_EQ(textureWords(a.texid, a.width, a.height), a.pixels);
  }
  EXPECT_NE(brindle::atlases[0].texid, brindle::atlases[1].texid);
  // drawItem binds the item's texid without looking at the atlas, so the upload has to pass the
  // name on to the items too.
  EXPECT_EQ(brindle::findAtlasItem("a")->texid, brindle::atlases[0].texid);
  EXPECT_EQ(brindle::findAtlasItem("b")->texid, brindle::atlases[1].texid);

  // The parameter queries below act on the bound texture, not on a name.
  glBindTexture(GL_TEXTURE_2D, brindle::atlases[0].texid);
  struct Param {
    GLenum name;
    GLint want;
  };
  for (Param p : {Param{GL_TEXTURE_WRAP_S, GL_REPEAT}, Param{GL_TEXTURE_WRAP_T, GL_REPEAT},
                  Param{GL_TEXTURE_MIN_FILTER, GL_NEAREST}, Param{GL_TEXTURE_MAG_FILTER, GL_NEAREST}}) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p.name, &v);
    EXPECT_EQ(v, p.want) << std::hex << p.name;
  }
  // Starts at ones so that the zeros expected below must come from the query.
  GLfloat border[4] = {1, 1, 1, 1};
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  for (GLfloat b : border) EXPECT_EQ(b, 0.0f);
  // A level that was not defined reports width 0; the -1 tells that apart from a query that wrote
  // nothing.
  GLint w1 = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
  EXPECT_EQ(w1, 0) << "no mipmaps";
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &other);
}

TEST_F(AtlasGLTest, CreatingAgainReplacesTheOldTexture) {
  TexAtlas &a = brindle::atlases.emplace_back(8, 8);
  const unsigned first = a.createTexture();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(a.texid, first);
  EXPECT_TRUE(glIsTexture(first));
  const unsigned second = a.createTexture();
  EXPECT_NE(second, 0u);
  EXPECT_EQ(a.texid, second);
  // GL may hand out a deleted name again, so first can equal second and be a live texture. Only
  // when the names differ must the first one be gone.
  EXPECT_FALSE(glIsTexture(first) && first != second);
  a.freeTexture();
  EXPECT_EQ(a.texid, 0u);
  EXPECT_FALSE(glIsTexture(second));
  a.freeTexture();  // nothing left to free
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(AtlasGLTest, UpdateUploadsChangedPixelsByNameWithoutTouchingTheBinding) {
  brindle::addAtlasImage("t", gradient(8, 8, 3), 8, 8);
  brindle::uploadAtlases();
  AtlasItem *t = brindle::findAtlasItem("t");
  const unsigned tex = t->texid;
  // Coordinates are relative to the item. As the first picture it lies at the atlas origin, so (2,
  // 3) is word 3 * 256 + 2 = 770 of the atlas. The four bytes of the value differ, which exposes
  // swapped channels.
  t->putPixel(2, 3, 0x40302010u);
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);
  t->updateTexture();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(boundTexture(), static_cast<GLint>(other));
  EXPECT_EQ(brindle::atlases[0].texid, tex);  // the same texture, filled again
  const std::vector<uint32_t> got = textureWords(tex, 256, 256);
  EXPECT_EQ(got[3 * 256 + 2], 0x40302010u);
  EXPECT_EQ(got, brindle::atlases[0].pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &other);
}

// There is no uploadAtlases call here: updateTexture on its own has to make the texture and fill
// it.
TEST_F(AtlasGLTest, UpdateWithoutATextureCreatesOne) {
  brindle::addAtlasImage("t", gradient(4, 4, 4), 4, 4);
  brindle::atlases[0].updateTexture();
  ASSERT_NE(brindle::atlases[0].texid, 0u);
  EXPECT_EQ(textureWords(brindle::atlases[0].texid, 256, 256), brindle::atlases[0].pixels);
}

TEST_F(AtlasGLTest, DebugOutlinesMarkTheFreeRectanglesOnUpdate) {
  brindle::addAtlasImage("t", gradient(16, 16, 5), 16, 16);
  // The outlines are written into the atlas's own pixels during the update, so the texture and the
  // pixels still have to match at the end.
  brindle::dbgAtlasRect = true;
  brindle::atlases[0].updateTexture();
  const TexAtlas &a = brindle::atlases[0];
  ASSERT_EQ(a.freeRects.size(), 2u);  // (16, 0, 240, 16) and (0, 16, 256, 240)
  constexpr uint32_t kMagenta = 0x80FF00FFu;
  const auto at = [&](int x, int y) { return a.pixels[static_cast<size_t>(y * 256 + x)]; };
  // Two opposite corners of each free rectangle are sampled: (16, 0) and (255, 15) for the strip
  // on the right, (0, 16) and (255, 255) for the area below. The point (100, 100) lies inside the
  // second one and stays opaque black, which shows that the rectangles are not filled.
  EXPECT_EQ(at(16, 0), kMagenta);
  EXPECT_EQ(at(255, 15), kMagenta);
  EXPECT_EQ(at(0, 16), kMagenta);
  EXPECT_EQ(at(255, 255), kMagenta);
  EXPECT_EQ(at(100, 100), 0xFF000000u);
  EXPECT_EQ(at(5, 5), gradient(16, 16, 5)[5 * 16 + 5]);  // the picture itself is not outlined
  EXPECT_EQ(textureWords(a.texid, 256, 256), a.pixels);
}

TEST_F(AtlasGLTest, ItemsDrawAsQuadsOfTheirOwnSizeThroughTheir2DSetUp) {
  // Takes the atlas origin, so that pic only draws correctly if its uv values carry its real
  // position.
  brindle::addAtlasImage("filler", gradient(40, 40, 6), 40, 40);
  brindle::addAtlasImage("pic", gradient(12, 10, 7), 12, 10);
  brindle::uploadAtlases();
  const AtlasItem *it = brindle::findAtlasItem("pic");
  ASSERT_NE(it->rect.x + it->rect.y, 0) << "the picture should not sit at the atlas origin";

  // Sets black as the clear colour and white as the drawing colour and turns blending off, so the
  // texels reach the frame unchanged.
  qz::oglSetup2D(kW, kH);
  glClear(GL_COLOR_BUFFER_BIT);
  drawItem(*it, 20, 30);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // With nearest filtering and one texel per pixel the match has to be exact. ASSERT stops at the
  // first of the 120 pixels that differs instead of reporting them all.
  for (int py = 0; py < it->rect.h; ++py)
    for (int px = 0; px < it->rect.w; ++px)
      ASSERT_EQ(rgbAt(20 + px, 30 + py), rgbOf(it->getPixel(px, py))) << px << "," << py;
  // Around it the cleared frame.
  for (auto [px, py] : {std::pair{19, 30}, {32, 30}, {20, 29}, {20, 40}}) EXPECT_EQ(rgbAt(px, py), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(AtlasGLTest, TwoDSetUpResetsTheStateTheGameDrawsWith) {
  // Everything checked later is first moved away from its expected value; otherwise a set-up that
  // leaves something alone could pass on GL's defaults.
  glViewport(1, 2, 3, 4);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  const GLenum caps[] = {GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_LIGHTING,
                         GL_DITHER,      GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE};
  for (GLenum c : caps) glEnable(c);
  // glOrtho multiplies the current matrix, so this translation would survive in the projection if
  // the set-up did not load the identity first.
  glMatrixMode(GL_PROJECTION);
  glTranslatef(5, 5, 0);
  glMatrixMode(GL_MODELVIEW);
  glScalef(3, 3, 1);
  // Left as the current matrix mode on purpose, for the check that the set-up ends in
  // GL_MODELVIEW.
  glMatrixMode(GL_TEXTURE);
  glClearColor(1, 0.5f, 0.25f, 1);
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);

  qz::oglSetup2D(kW, kH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  // std::array compares by value where plain arrays would compare addresses; the extra parentheses
  // keep the commas from splitting the macro arguments.
  EXPECT_EQ((std::array<GLint, 4>{vp[0], vp[1], vp[2], vp[3]}), (std::array<GLint, 4>{0, 0, kW, kH}));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint src = 0, dst = 0, mode = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  for (GLenum c : caps) EXPECT_FALSE(glIsEnabled(c)) << std::hex << c;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat proj[16], mv[16], clear[4], colour[4];
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  // glOrtho(0, w, h, 0, -1, 1), column-major.
  const GLfloat wantProj[16] = {2.0f / kW, 0, 0, 0, 0, -2.0f / kH, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
  // Indices 0, 5, 10 and 15 are the diagonal, so the modelview matrix has to be the identity.
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(proj[i], wantProj[i]) << "projection " << i;
    EXPECT_FLOAT_EQ(mv[i], i % 5 == 0 ? 1.0f : 0.0f) << "modelview " << i;
  }
  // The drawing colour must be white because GL's default texture environment multiplies each
  // texel by it.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(clear[i], 0.0f);
    EXPECT_EQ(colour[i], 1.0f);
  }
}

// The game's road: the console switch set first, pictures added and uploaded at the first
// show, each redraw through the 2D set-up at the game's scale of 3.
TEST(AtlasShellTest, OutlinedPicturesShowInTheShellsWindow) {
  if (!XServer::instance().ok()) GTEST_SKIP() << "no X server could be started: " << XServer::instance().error();
  fakewin::startModules();
  qz::startEngine({.sound = false, .gameBeforeSound = brindle::atlasStartup});
  contest::start();
  qz::detail::glconResetForTests();
  brindle::detail::atlasResetForTests();
  contest::run("dbg_atlas_rect 1\n");

  static constexpr uint32_t kGrey = 0xFF808080u;
  std::vector<std::array<int, 3>> seen;
  // Uploading needs a current context, so the pictures are added in this hook rather than before
  // the window opens.
  qz::glconHookGLInit = [] {
    brindle::addAtlasImageIndexed("spr_", 3, std::vector<uint32_t>(8 * 6, kGrey), 8, 6);
    brindle::uploadAtlases();
  };
  // Captures seen by reference, so the hook has to be cleared before this test returns.
  qz::glconHookRedraw = [&] {
    qz::oglSetup2D(qz::glconWindow->width(), qz::glconWindow->height());
    glScalef(3, 3, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const AtlasItem *it = brindle::findAtlasItemIndexed("spr_", 3);
    // Samples are taken once; a further redraw before the quit takes effect adds nothing to seen.
    if (!it || !seen.empty()) return;
    drawItem(*it, 10, 5);
    // Logical pixels (top-left, top-right, left, inside, right, bottom), read at the centre of
    // their 3 by 3 screen blocks.
    const int hgt = qz::glconWindow->height();
    for (auto [lx, ly] : {std::pair{0, 0}, {7, 0}, {0, 2}, {3, 2}, {7, 2}, {4, 5}}) {
      unsigned char p[4] = {};
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      // Logical pixel (3, 2) lies at column (10 + 3) * 3 + 1 = 40 and row (5 + 2) * 3 + 1 = 22
      // from the top, which is row 67 from the bottom in a window 90 high.
      glReadPixels((10 + lx) * 3 + 1, hgt - 1 - ((5 + ly) * 3 + 1), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      seen.push_back({p[0], p[1], p[2]});
    }
    qz::concmd("quit");
  };
  qz::glconRunGLWindow(120, 90, "atlas shell test", "BRINDLECAP");
  qz::glconHookGLInit = nullptr;
  qz::glconHookRedraw = nullptr;
  brindle::dbgAtlasRect = false;
  brindle::detail::atlasResetForTests();

  using C = std::array<int, 3>;
  // Same order as the sampled points. Both upper corners are red, so the top edge wins over the
  // blue left and green right edges where they meet.
  const std::vector<C> want = {C{255, 0, 0}, C{255, 0, 0}, C{0, 0, 255}, C{128, 128, 128}, C{0, 255, 0}, C{255, 255, 0}};
  EXPECT_EQ(seen, want);
}

// ---- the dumps: a PNG per atlas, read back with libpng

struct Png {
  // Both stay 0 when the file can't be read.
  int w = 0, h = 0;
  std::vector<uint32_t> words;  // back in the atlas's pixel word layout
  // Empty after a good read. A file without alpha or colour sets it as well, but is still decoded.
  std::string error;
};

// Uses libpng's simplified interface: the begin call reads the header and fills in size and
// format, then the finish call decodes into a buffer laid out as img.format asks.
Png readPng(const std::string &path) {
  Png out;
  png_image img{};
  // Must be set before the begin call, which rejects a structure with another version.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    out.error = img.message;
    return out;
  }
  // Looks at the format stored in the file, so it has to come before the next line replaces it
  // with the requested one.
  if ((img.format & PNG_FORMAT_FLAG_ALPHA) == 0 || (img.format & PNG_FORMAT_FLAG_COLOR) == 0) out.error = "not RGBA";
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    out.error = img.message;
    return out;
  }
  out.w = static_cast<int>(img.width);
  out.h = static_cast<int>(img.height);
  out.words.resize(rgba.size() / 4);
  // Bytes 30 20 10 7F (hex) become 0x7F102030. Alpha is widened to uint32_t before the shift,
  // since a value of 128 or more would otherwise be shifted into the sign bit of an int.
  for (size_t i = 0; i < out.words.size(); ++i)
    out.words[i] = rgba[i * 4] | (rgba[i * 4 + 1] << 8) | (rgba[i * 4 + 2] << 16) | (static_cast<uint32_t>(rgba[i * 4 + 3]) << 24);
  return out;
}

// A fresh directory to work in, left again at the end.
class DumpTest : public ::testing::Test {
protected:
  void SetUp() override {
    qz::startEngine({.sound = false, .gameBeforeSound = brindle::atlasStartup});
    contest::start();
    brindle::detail::atlasResetForTests();
    old_ = std::filesystem::current_path();
    // The process id keeps test processes running side by side apart; the removal below clears
    // what an earlier process with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("atlasdump-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The dump command writes to bare file names, so the current directory decides where they
    // land.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The working directory is left before it is deleted.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    brindle::detail::atlasResetForTests();
    brindle::atlasW = brindle::atlasH = 1024;
  }
  std::filesystem::path old_, dir_;
};

TEST_F(DumpTest, EachAtlasIsWrittenAsItsOwnNumberedPng) {
  brindle::atlasW = brindle::atlasH = 256;
  // Fills the first atlas completely, so the next picture of the same size needs a second one, and
  // the 300 pixel wide one a third.
  brindle::addAtlasImage("full", gradient(256, 256, 1), 256, 256);
  brindle::addAtlasImage("next", gradient(256, 256, 2), 256, 256);  // same size: the picture is reused
  brindle::addAtlasImage("wide", gradient(300, 2, 3), 300, 2);
  // Transparent and half-transparent words survive the trip.
  brindle::findAtlasItem("wide")->putPixel(0, 0, 0x00000000u);
  // With alpha 0x7F and three different colour bytes, a dump that premultiplied or dropped alpha
  // would not match.
  brindle::findAtlasItem("wide")->putPixel(1, 0, 0x7F102030u);
  ASSERT_EQ(brindle::atlases.size(), 3u);

  EXPECT_EQ(contest::run("dbg_save_atlases\n"), "writing 'z_00.png'\nwriting 'z_01.png'\nwriting 'z_02.png'\n");
  for (size_t i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "z_%02zu.png", i);
    const Png png = readPng(name);
    ASSERT_EQ(png.error, "") << name;
    EXPECT_EQ(png.w, brindle::atlases[i].width) << name;
    EXPECT_EQ(png.h, brindle::atlases[i].height) << name;
    EXPECT_EQ(png.words, brindle::atlases[i].pixels) << name;
  }
  // Numbering has to stop at the last atlas.
  EXPECT_FALSE(std::filesystem::exists("z_03.png"));
}

TEST_F(DumpTest, NoAtlasesWriteNothing) {
  EXPECT_EQ(contest::run("dbg_save_atlases\n"), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(DumpTest, AFileThatCannotBeWrittenIsReported) {
  brindle::atlasW = brindle::atlasH = 256;
  brindle::addAtlasImage("x", gradient(4, 4, 1), 4, 4);
  // Doesn't fit beside x, so it opens a second atlas and there is still a dump to do after the
  // failing one.
  brindle::addAtlasImage("y", gradient(256, 256, 1), 256, 256);
  std::filesystem::create_directory("z_00.png");  // no file can be opened under that name
  // The failure is reported for its own file only, and the loop goes on to the next atlas.
  EXPECT_EQ(contest::run("dbg_save_atlases\n"), "writing 'z_00.png'\ncan't write 'z_00.png'\nwriting 'z_01.png'\n");
  EXPECT_EQ(readPng("z_01.png").words, brindle::atlases[1].pixels);
}

}  // namespace
