// The shell with a real window on an X server that the test starts itself (Xvfb on a free
// display, no window manager): the window's properties through xprop and xwininfo, typing
// into the console through xdotool, screenshots through ImageMagick's import, and the OpenGL
// state around the overlay's drawing. Skipped, with the reason, only when no X server can be
// started here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcaps.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/cmdcon/gl/tests/fakewindow.h"
#include "qz/cmdcon/gl/tests/xprocess.h"
#include "qz/cmdcon/gl/tests/xserver.h"
#include "qz/sys/gl.h"

namespace {

using namespace std::chrono_literals;

// Upper bound for anything the tests wait for, so a broken build fails instead of hanging.
using qztest::kPatience;

// Every executable lands in the build directory, beside this test.
std::string binaryDir() {
  if (const char *d = std::getenv("QZ_BINARY_DIR")) return d;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

using qztest::XServer;

using qztest::capture;
using qztest::slurp;

// shelltest in the background, its standard output in a file.
class ShellProcess : public qztest::XProcess {
public:
  explicit ShellProcess(std::vector<std::string> args) : XProcess(binaryDir() + "/shelltest", std::move(args)) {}

  bool waitForOutputLine(const std::string &line) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (output().find("\n" + line + "\r\n") != std::string::npos || output().rfind(line + "\r\n", 0) == 0)
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
};

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  std::array<int, 3> at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// A screenshot of one window through ImageMagick's import, as binary PPM.
Image screenshot(const std::string &window) {
  Image img;
  std::string ppm = capture("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
  std::istringstream in(ppm);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.w >> img.h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || img.w <= 0 || img.h <= 0) return Image{};
  img.rgb.resize(static_cast<size_t>(img.w) * static_cast<size_t>(img.h) * 3);
  in.read(reinterpret_cast<char *>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  if (!in) return Image{};
  return img;
}

void xdo(const std::string &args) {
  int st = 0;
  capture("xdotool " + args + " 2>&1", &st);
  EXPECT_EQ(st, 0) << "xdotool " << args;
}

class XvfbTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!XServer::instance().ok()) GTEST_SKIP() << "no X server could be started: " << XServer::instance().error();
  }
};

TEST_F(XvfbTest, WindowHasCaptionClassAndAFixedSize) {
  ShellProcess shell({});
  const std::string win = shell.window();
  ASSERT_FALSE(win.empty()) << "no window appeared";
  const std::string props = capture("xprop -id " + win);
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"BRINDLECAP\", \"BRINDLECAP\""), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Orvane's Brindlecap\""), std::string::npos) << props;
  EXPECT_NE(props.find("program specified minimum size: 960 by 600"), std::string::npos) << props;
  EXPECT_NE(props.find("program specified maximum size: 960 by 600"), std::string::npos) << props;
  const std::string info = capture("xwininfo -id " + win);
  EXPECT_NE(info.find("Width: 960"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 600"), std::string::npos) << info;

  xdo("windowfocus --sync " + win);
  xdo("key ctrl+q");
  EXPECT_EQ(shell.waitExit(), 0);
}

TEST_F(XvfbTest, CommandLineArgumentsRunBeforeTheWindowAndQuitClosesIt) {
  ShellProcess shell({"+echo", "hi", "+quit"});
  EXPECT_EQ(shell.waitExit(), 0);
  EXPECT_EQ(shell.output(), "hi\r\n");
}

bool near(const std::array<int, 3> &got, std::array<int, 3> want, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  return true;
}

std::string show(const std::array<int, 3> &c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST_F(XvfbTest, ConsoleOpensRunsATypedLineAndClosesAgain) {
  ShellProcess shell({});
  const std::string win = shell.window();
  ASSERT_FALSE(win.empty()) << "no window appeared";
  xdo("windowfocus --sync " + win);

  xdo("key alt+grave");
  xdo("type --delay 5 'echo hi'");
  xdo("key Return");
  ASSERT_TRUE(shell.waitForOutputLine("hi")) << shell.output();

  // Ctrl+Q goes to the open console, which does nothing with it: the shell keeps running and
  // the next typed line still runs.
  xdo("key ctrl+q");
  xdo("type --delay 5 'echo still here'");
  xdo("key Return");
  ASSERT_TRUE(shell.waitForOutputLine("still here")) << shell.output();

  // The translucent overlay covers the top 300 rows: the blue field shows through at a fifth
  // of its strength, the rows below are untouched. The log's text is green.
  Image img = screenshot(win);
  ASSERT_EQ(img.w, 960);
  ASSERT_EQ(img.h, 600);
  EXPECT_TRUE(near(img.at(5, 20), {0, 0, 51}, 8)) << show(img.at(5, 20));
  EXPECT_TRUE(near(img.at(250, 160), {51, 25, 0}, 8)) << show(img.at(250, 160));
  EXPECT_TRUE(near(img.at(5, 320), {0, 0, 255}, 2)) << show(img.at(5, 320));
  EXPECT_TRUE(near(img.at(250, 400), {255, 128, 0}, 2)) << show(img.at(250, 400));
  int green = 0;
  for (int y = 200; y < 290; ++y)
    for (int x = 0; x < 200; ++x) {
      auto c = img.at(x, y);
      green += c[1] > 120 && c[0] < 60 && c[2] < 80;
    }
  EXPECT_GT(green, 20) << "no log text in the overlay";

  // Escape closes the console: the top rows show the scene again.
  xdo("key Escape");
  bool closed = false;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    img = screenshot(win);
    closed = img.w == 960 && near(img.at(5, 20), {0, 0, 255}, 2);
    if (!closed) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(closed) << "the overlay is still drawn after Escape";

  // With the console closed, Ctrl+Q reaches the game's key hook, which quits.
  xdo("key ctrl+q");
  EXPECT_EQ(shell.waitExit(), 0);
}

TEST_F(XvfbTest, RealKeysReachTheGameWithTheirCodesAndNumLock) {
  fakewin::startModules();
  qz::detail::glconResetForTests();
  struct Press {
    int32_t key;
    uint32_t mods;
  };
  std::vector<Press> presses;
  qz::glconHookKey = [&](const qz::KeyEvent &ev) {
    if (!ev.pressed) return;
    presses.push_back({ev.key, ev.mods});
    if (ev.key == qz::Key::Escape) qz::concmd("quit");
  };
  // xdotool drives the window from another thread while this one runs the event loop.
  std::thread driver([] {
    std::string win;
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (win.empty() && std::chrono::steady_clock::now() < deadline) {
      win = capture("xdotool search --onlyvisible --name '^keys test$' 2>/dev/null");
      if (win.empty()) std::this_thread::sleep_for(50ms);
    }
    win = win.substr(0, win.find('\n'));
    capture("xdotool windowfocus --sync " + win);
    for (const char *k : {"KP_Up", "Shift_R", "Num_Lock", "KP_Up", "Num_Lock", "Escape"})
      capture(std::string("xdotool key ") + k);
  });
  qz::glconRunGLWindow(320, 240, "keys test", "BRINDLECAP");
  driver.join();
  qz::glconHookKey = nullptr;
  // xdotool types Shift_R as left Shift, then right Shift: both reach the game as Shift.
  ASSERT_EQ(presses.size(), 7u);
  constexpr uint32_t kNum = qz::KeyMod::NumLock;
  EXPECT_EQ(presses[0].key, qz::Key::Up);  // keypad 8 without NumLock: a navigation key
  EXPECT_EQ(presses[0].mods & kNum, 0u);
  EXPECT_EQ(presses[1].key, qz::Key::Shift);
  EXPECT_EQ(presses[2].key, qz::Key::Shift);
  EXPECT_EQ(presses[2].mods & qz::KeyMod::Shift, qz::KeyMod::Shift);
  EXPECT_EQ(presses[3].key, qz::Key::NumLock);
  EXPECT_EQ(presses[4].key, qz::Key::Pad8);  // with NumLock on, the keypad key itself
  EXPECT_EQ(presses[4].mods & kNum, kNum);
  EXPECT_EQ(presses[5].key, qz::Key::NumLock);
  EXPECT_EQ(presses[6].key, qz::Key::Escape);
  EXPECT_EQ(presses[6].mods & kNum, 0u);
}

// ---- in this process: a window of our own, to look at the OpenGL state around the overlay

class OverlayGLTest : public XvfbTest {
protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped()) return;
    fakewin::startModules();
    qz::detail::glconResetForTests();
    window_ = qz::GLWindow::createSdl(320, 240, "overlay state", false);
    qz::glconResize(320, 240, 1);
    qz::rConsoleVisible = true;
    qz::rConsoleHeight = 120;
    qz::rConAlpha = 0.8f;
    window_->makeCurrent();
  }
  void TearDown() override {
    qz::rConsoleVisible = false;
    window_.reset();
  }
  std::array<int, 4> pixelAt(int x, int yFromTop) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(x, 240 - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  std::unique_ptr<qz::GLWindow> window_;
};

struct GLState {
  GLint matrixMode, texture2D, activeTexture, viewport[4], envMode, unpackAlign, unpackRowLength, blendSrc,
      blendDst, drawFb, readFb, program, cubeMap;
  GLboolean depthTest, blend, texture2DOn, cullFace, scissor;
  GLfloat color[4], projection[16], modelview[16], texture[16];

  static GLState read() {
    GLState s{};
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &s.cubeMap);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.envMode);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlign);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFb);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFb);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.texture2DOn = glIsEnabled(GL_TEXTURE_2D);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetFloatv(GL_CURRENT_COLOR, s.color);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetFloatv(GL_TEXTURE_MATRIX, s.texture);
    return s;
  }
};

void expectSame(const GLState &a, const GLState &b) {
  EXPECT_EQ(a.matrixMode, b.matrixMode);
  EXPECT_EQ(a.activeTexture, b.activeTexture);
  EXPECT_EQ(a.texture2D, b.texture2D);
  EXPECT_EQ(a.cubeMap, b.cubeMap);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.viewport[i], b.viewport[i]) << "viewport " << i;
  EXPECT_EQ(a.envMode, b.envMode);
  EXPECT_EQ(a.unpackAlign, b.unpackAlign);
  EXPECT_EQ(a.unpackRowLength, b.unpackRowLength);
  EXPECT_EQ(a.blendSrc, b.blendSrc);
  EXPECT_EQ(a.blendDst, b.blendDst);
  EXPECT_EQ(a.drawFb, b.drawFb);
  EXPECT_EQ(a.readFb, b.readFb);
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(a.depthTest, b.depthTest);
  EXPECT_EQ(a.blend, b.blend);
  EXPECT_EQ(a.texture2DOn, b.texture2DOn);
  EXPECT_EQ(a.cullFace, b.cullFace);
  EXPECT_EQ(a.scissor, b.scissor);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a.color[i], b.color[i]) << "colour " << i;
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(a.projection[i], b.projection[i]) << "projection " << i;
    EXPECT_FLOAT_EQ(a.modelview[i], b.modelview[i]) << "modelview " << i;
    EXPECT_FLOAT_EQ(a.texture[i], b.texture[i]) << "texture matrix " << i;
  }
}

TEST_F(OverlayGLTest, DrawingLeavesTheGameStateAsItFoundIt) {
  const qz::GLCaps &caps = qz::glCaps();
  ASSERT_TRUE(caps.shaders && caps.framebuffers && caps.multitexture) << caps.version;
  auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(qz::sysGLProcAddress("glGenFramebuffers"));
  auto framebufferTexture =
      reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(qz::sysGLProcAddress("glFramebufferTexture2D"));
  auto createShader = reinterpret_cast<PFNGLCREATESHADERPROC>(qz::sysGLProcAddress("glCreateShader"));
  auto shaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(qz::sysGLProcAddress("glShaderSource"));
  auto compileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(qz::sysGLProcAddress("glCompileShader"));
  auto createProgram = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(qz::sysGLProcAddress("glCreateProgram"));
  auto attachShader = reinterpret_cast<PFNGLATTACHSHADERPROC>(qz::sysGLProcAddress("glAttachShader"));
  auto linkProgram = reinterpret_cast<PFNGLLINKPROGRAMPROC>(qz::sysGLProcAddress("glLinkProgram"));

  // A game's state, as unlike the overlay's as can be.
  GLuint tex[3];
  glGenTextures(3, tex);
  caps.activeTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  caps.activeTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_CUBE_MAP, tex[2]);
  caps.activeTexture(GL_TEXTURE1);
  GLuint fb = 0;
  genFramebuffers(1, &fb);
  caps.bindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
  framebufferTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[1], 0);
  GLuint vs = createShader(GL_VERTEX_SHADER);
  const char *src = "void main() { gl_Position = ftransform(); }";
  shaderSource(vs, 1, &src, nullptr);
  compileShader(vs);
  GLuint prog = createProgram();
  attachShader(prog, vs);
  linkProgram(prog);
  caps.useProgram(prog);
  glViewport(3, 4, 50, 60);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 7, 9, 0, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(2, 2, 1);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const GLState before = GLState::read();
  qz::glconDraw();  // first draw: makes the buffer and the texture
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  expectSame(before, GLState::read());
  qz::conwriteln("new text");  // a second draw re-renders and uploads
  qz::glconDraw();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  expectSame(before, GLState::read());
}

TEST_F(OverlayGLTest, AlphaIsClampedToOpaqueAndInvisible) {
  struct Case {
    float alpha;
    std::array<int, 4> top;
  };
  // Over a white frame, the console's black background at full, none or 0.8 strength.
  for (Case c : {Case{2.0f, {0, 0, 0, 255}}, Case{-1.0f, {255, 255, 255, 255}}, Case{0.8f, {51, 51, 51, 255}}}) {
    qz::rConAlpha = c.alpha;
    qz::rConStarColor = 0;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    qz::glconDraw();
    auto p = pixelAt(0, 2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.top[i], 2) << "alpha " << c.alpha;
    // Below the console's rows the frame is untouched.
    auto below = pixelAt(2, 200);
    EXPECT_EQ(below[0], 255) << "alpha " << c.alpha;
  }
}


TEST_F(OverlayGLTest, APixelBufferLeftBoundByTheGameDoesNotFeedTheConsoleTexture) {
  const qz::GLCaps &caps = qz::glCaps();
  ASSERT_TRUE(caps.pixelBuffers) << caps.version;
  auto genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(qz::sysGLProcAddress("glGenBuffers"));
  auto bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(qz::sysGLProcAddress("glBufferData"));
  GLuint pbo = 0;
  genBuffers(1, &pbo);
  caps.bindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
  bufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);  // far smaller than the texture
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  qz::rConAlpha = 2.0f;  // opaque: the console's black shows as it is
  qz::rConStarColor = 0;
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  qz::glconDraw();  // makes the texture while the game's buffer is bound
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint bound = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), pbo);
  caps.bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  auto p = pixelAt(0, 2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], 0, 2) << "component " << i;
}

}  // namespace
