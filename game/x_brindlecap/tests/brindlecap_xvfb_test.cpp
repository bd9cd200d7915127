// brindlecap in a real window on an X server the test starts itself, with SDL's silent audio
// driver: the title on screen, Space twice into stage 1, F1 pausing and resuming, F10 back to
// the title, Ctrl+Q ending with status 0; the frame rate fixed against the command line; the
// title's per-tick re-upload on a context without direct state access; the window's pictures
// against brindlesim's software frames of the same moments. Skipped, with the reason, only when
// no X server can be started here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/tatlas/png.h"
#include "game/x_brindlecap/tests/gamewindow.h"
#include "testtools/simtrace.h"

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

// Window pixels whose colour is off the software frame's by more than the slack in some
// channel, each logical pixel covering a 3 by 3 block of the window (the GL path scales by 3
// and samples the nearest texel). The frames hold only fully opaque or fully transparent texels
// and fills of exact colours, so a faithful GL path gives the software frame exactly; the slack
// of 1 leaves room for a driver that turns the float colours into 8 bits with another rounding.
// A texel from the wrong place or a blend left out changes pixels by far more, so not a single
// pixel may go beyond it.
constexpr int kChannelSlack = 1;

struct Difference {
  int pixels = 0;  // beyond the slack
  int x = -1, y = -1;  // the first of them, in window pixels
  uint32_t window = 0, software = 0;
};

Difference difference(const std::vector<uint32_t> &window, const brindle::PngPicture &frame) {
  Difference d;
  if (window.size() != 960u * 600u || frame.width != 320 || frame.height != 200) {
    d.pixels = 960 * 600;
    return d;
  }
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 960; ++x) {
      const uint32_t got = window[static_cast<size_t>(y) * 960 + static_cast<size_t>(x)];
      const uint32_t want = frame.pixels[static_cast<size_t>(y / 3) * 320 + static_cast<size_t>(x / 3)];
      bool off = false;
      for (int c = 0; c < 3; ++c)
        off = off || std::abs(static_cast<int>((got >> (8 * c)) & 0xFFu) - static_cast<int>((want >> (8 * c)) & 0xFFu)) >
                         kChannelSlack;
      if (!off) continue;
      if (d.pixels++ == 0) {
        d.x = x;
        d.y = y;
        d.window = got;
        d.software = want & 0xFFFFFFu;
      }
    }
  return d;
}

std::string describe(const Difference &d) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d window pixels differ, the first at (%d, %d): %06X, the software frame %06X",
                d.pixels, d.x, d.y, d.window, d.software);
  return buf;
}

// The window's picture once it has held still for two seconds (before the victory's ending is
// complete something moves every few ticks); empty when it does not within `limit`.
std::vector<uint32_t> stillPicture(const std::string &win, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<uint32_t> last = windowPicture(win);
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(250ms);
    std::vector<uint32_t> now = windowPicture(win);
    if (now.empty() || now != last) {
      last = std::move(now);
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= 2s) {
      return last;
    }
  }
  return {};
}

// Two moments that stay on the screen however fast the game ran up to them: "PREPARE FOR
// STAGE 8" (screen text on black) and the victory scene once its ending is complete (the map,
// the player and the princess blended over it, the HUD with its text). "+ghost 1" keeps the
// idle player out of every fight and "+god 1" keeps its lives, so the finished scene is the
// same whenever the commands came: the enemies have all exploded, the player stands at the
// princess's side wherever it started walking, and the score is 0. The console opens with F12:
// Alt, the usual toggle's modifier, also fires a shot, which could score on a minion.
TEST_F(BrindlecapXvfb, WindowShowsTheSoftwareRenderersFrames) {
  const std::vector<std::string> args = {"+predictable_spawn", "1", "+god", "1", "+ghost", "1",
                                         "+stage", "8", "+c_togglekey", "F12"};
  std::string line;
  for (const std::string &a : args) line += " " + a;

  // The reference: "powerup knight" clears the guardian's minions well after its death has
  // stopped shaking the map (20 ticks; a stage that ends while the map shakes keeps the map
  // where the shake left it).
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("brindlecap_xvfb_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const simtrace::Result sim = simtrace::runScript(
      "101 down Space\n102 up Space\n120 con todevil\n300 con kill_devil\n330 con powerup knight\n",
      "--ticks 1000 --every 100 --png " + dir.string() + line);
  ASSERT_EQ(sim.status, 0) << sim.out;
  const brindle::PngPicture prepare = readPng((dir / "tick_000100.png").string());
  const brindle::PngPicture victory = readPng((dir / "tick_001000.png").string());
  ASSERT_TRUE(victory.pixels == readPng((dir / "tick_000900.png").string()).pixels)
      << "brindlesim's victory scene still moves at tick 900";
  // Kept for a look when a comparison fails.
  auto keep = [&](const char *name, const std::vector<uint32_t> &picture) {
    if (picture.size() != 960u * 600u) return std::string();
    const std::string file = (dir / name).string();
    brindle::writePngFile(file, picture, 960, 600, true);
    return " (the window: " + file + ", the software frames in " + dir.string() + ")";
  };

  Game game(args);
  const std::string win = game.window();
  ASSERT_FALSE(win.empty()) << "no window appeared";
  xdo("windowfocus --sync " + win);
  // Text on black: neither the title nor a stage, nor the empty window before the first frame.
  waitScreen(win, [](const auto &s) {
    return s.size() == 64000 && !hudBar(s) && titleMatch(s) < 0.5 &&
           std::any_of(s.begin(), s.end(), [](uint32_t p) { return p != 0; });
  });
  std::this_thread::sleep_for(300ms);
  const std::vector<uint32_t> shown = windowPicture(win);
  const Difference atPrepare = difference(shown, prepare);
  EXPECT_EQ(atPrepare.pixels, 0) << "PREPARE FOR STAGE 8: " << describe(atPrepare) << keep("prepare.png", shown);

  xdo("key space");
  ASSERT_TRUE(hudBar(waitScreen(win, hudBar))) << "stage 8 with its status bar";
  consoleCommand("todevil", "F12");
  // The guardian comes 34 ticks after the jump; a "kill_devil" before it does nothing, and
  // then the scene never holds still, so the guardian is killed again.
  std::this_thread::sleep_for(4s);
  std::vector<uint32_t> still;
  for (int attempt = 0; attempt < 3 && still.empty(); ++attempt) {
    consoleCommand("kill_devil", "F12");
    std::this_thread::sleep_for(3s);
    consoleCommand("powerup knight", "F12");
    still = stillPicture(win, 20s);
  }
  ASSERT_FALSE(still.empty()) << "the victory scene never held still\n" << game.output();
  const Difference atVictory = difference(still, victory);
  EXPECT_EQ(atVictory.pixels, 0) << "the victory: " << describe(atVictory) << keep("victory.png", still);

  xdo("key ctrl+q");
  EXPECT_EQ(game.waitExit(), 0);
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
