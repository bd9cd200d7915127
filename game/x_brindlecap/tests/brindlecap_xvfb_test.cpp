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

#include "game/x_brindlecap/tests/gamewindow.h"

namespace {

using namespace std::chrono_literals;
using namespace gamewindow;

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

  // While playing the map scrolls; once paused the picture holds still.
  const auto scrolled = waitScreen(win, [&](const auto &s) { return hudBar(s) && s != playing; });
  EXPECT_TRUE(scrolled != playing) << "the map scrolls";
  xdo("key F1");
  std::vector<uint32_t> paused1, paused2;
  const auto deadline = std::chrono::steady_clock::now() + qztest::kPatience;
  do {
    paused1 = logicalScreen(win);
    std::this_thread::sleep_for(400ms);
    paused2 = logicalScreen(win);
  } while (paused1 != paused2 && std::chrono::steady_clock::now() < deadline);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(hudBar(paused2));
  EXPECT_TRUE(logicalScreen(win) == paused2) << "the paused screen holds still";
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
