// brindlecap in a real window on an X server the test starts itself, with SDL's silent audio
// driver: the title on screen, Space twice into stage 1, F1 pausing and resuming, F10 back to
// the title, Ctrl+Q ending with status 0; the frame rate fixed against the command line; the
// title's per-tick re-upload on a context without direct state access. Skipped, with the
// reason, only when no X server can be started here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/sinks/png.h"
#include "qz/cmdcon/gl/tests/xprocess.h"
#include "qz/cmdcon/gl/tests/xserver.h"

namespace {

using namespace std::chrono_literals;
using qztest::capture;
using qztest::kPatience;

// brindlecap in the background with SDL's silent audio driver.
class Game : public qztest::XProcess {
public:
  explicit Game(std::vector<std::string> args, std::vector<std::string> env = {})
      : XProcess(BRINDLECAP_PATH, std::move(args), withDummyAudio(std::move(env))) {}

private:
  static std::vector<std::string> withDummyAudio(std::vector<std::string> env) {
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
  }
};

// The window's picture, read back at the logical screen's 320 by 200 pixels (the centre of
// each 3 by 3 block), as RGB words.
std::vector<uint32_t> logicalScreen(const std::string &win) {
  const std::string ppm = capture("import -window " + win + " -depth 8 ppm:- 2>/dev/null");
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P6" || w != 960 || h != 600 || maxval != 255) return {};
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  std::vector<uint32_t> out;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const size_t i = (static_cast<size_t>(y * 3 + 1) * w + static_cast<size_t>(x * 3 + 1)) * 3;
      out.push_back(rgb[i] | (rgb[i + 1] << 8) | (rgb[i + 2] << 16));
    }
  return out;
}

// How much of the band between the sparkles and the texts shows the title picture.
double titleMatch(const std::vector<uint32_t> &screen) {
  static const brindle::PngPicture title = [] {
    std::ifstream in(TITLE_PNG_PATH, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return brindle::decodePng(bytes);
  }();
  if (screen.size() != 320u * 200u) return 0;
  int same = 0, all = 0;
  for (size_t i = 320 * 90; i < 320 * 160; ++i, ++all) same += screen[i] == (title.pixels[i] & 0xFFFFFFu);
  return static_cast<double>(same) / all;
}

void xdo(const std::string &args) {
  int st = 0;
  capture("xdotool " + args + " 2>&1", &st);
  EXPECT_EQ(st, 0) << "xdotool " << args;
}

// Waits (bounded) until the screen satisfies `ok`.
template <class F> std::vector<uint32_t> waitScreen(const std::string &win, F ok) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::vector<uint32_t> s;
  while (std::chrono::steady_clock::now() < deadline) {
    s = logicalScreen(win);
    if (ok(s)) return s;
    std::this_thread::sleep_for(100ms);
  }
  return s;
}

bool hudBar(const std::vector<uint32_t> &s) { return s.size() == 64000 && s[196 * 320 + 2] == 0x555555u; }

class BrindlecapXvfb : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qztest::XServer::instance().ok())
      GTEST_SKIP() << "no X server could be started: " << qztest::XServer::instance().error();
  }
};

TEST_F(BrindlecapXvfb, TitleStagePauseAbortAndQuit) {
  Game game({"+r_fps", "60", "+r_fps"});
  const std::string win = game.window();
  ASSERT_FALSE(win.empty()) << "no window appeared";
  const auto title = waitScreen(win, [](const auto &s) { return titleMatch(s) > 0.9; });
  EXPECT_GT(titleMatch(title), 0.9) << "the title picture";
  EXPECT_NE(game.output().find("r_fps 20"), std::string::npos) << "the frame rate stays fixed";

  xdo("windowfocus --sync " + win);
  xdo("key space");
  std::this_thread::sleep_for(200ms);
  xdo("key space");
  const auto playing = waitScreen(win, hudBar);
  ASSERT_TRUE(hudBar(playing)) << "the stage with its status bar";

  // While playing the map scrolls; while paused two pictures some frames apart agree.
  xdo("key F1");
  std::this_thread::sleep_for(300ms);
  const auto paused1 = logicalScreen(win);
  std::this_thread::sleep_for(400ms);
  const auto paused2 = logicalScreen(win);
  EXPECT_TRUE(hudBar(paused1));
  EXPECT_TRUE(paused1 == paused2) << "the paused screen holds still";
  xdo("key F1");
  const auto moving = waitScreen(win, [&](const auto &s) { return hudBar(s) && s != paused2; });
  EXPECT_TRUE(moving != paused2) << "F1 resumes the scrolling";

  xdo("key F10");
  const auto back = waitScreen(win, [](const auto &s) { return titleMatch(s) > 0.9; });
  EXPECT_GT(titleMatch(back), 0.9) << "F10 returns to the title";
  xdo("key ctrl+q");
  EXPECT_EQ(game.waitExit(), 0);
}

TEST_F(BrindlecapXvfb, TitleReuploadsWithoutDirectStateAccess) {
  Game game({}, {"MESA_GL_VERSION_OVERRIDE=3.0", "MESA_EXTENSION_OVERRIDE=-GL_ARB_direct_state_access"});
  const std::string win = game.window();
  ASSERT_FALSE(win.empty()) << "no window appeared";
  const auto first = waitScreen(win, [](const auto &s) { return titleMatch(s) > 0.9; });
  EXPECT_GT(titleMatch(first), 0.9);
  // The sparkles move, so the re-uploaded picture changes from frame to frame.
  const auto later = waitScreen(win, [&](const auto &s) { return titleMatch(s) > 0.9 && s != first; });
  EXPECT_TRUE(later != first) << "the sparkles move";
  xdo("windowfocus --sync " + win);
  xdo("key ctrl+q");
  EXPECT_EQ(game.waitExit(), 0);
}

}  // namespace
