// brindlecap in a real window on an X server the test starts itself: "+stage 8" reaches the
// last stage, "todevil" and "kill_devil" typed into the console fetch and kill its guardian,
// and the stage ends in the victory, which Space leaves for the title. Skipped, with the
// reason, only when no X server can be started here.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/x_brindlecap/tests/gamewindow.h"

namespace {

using namespace std::chrono_literals;
using namespace gamewindow;

class EndingsXvfb : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qztest::XServer::instance().ok())
      GTEST_SKIP() << "no X server could be started: " << qztest::XServer::instance().error();
  }
};

TEST_F(EndingsXvfb, StageEightKillDevilLeadsToTheVictory) {
  Game game({"+god", "1", "+stage", "8"});
  const std::string win = game.window();
  ASSERT_FALSE(win.empty()) << "no window appeared";
  xdo("windowfocus --sync " + win);
  // "PREPARE FOR STAGE 8": black but for its text; Space starts the stage.
  const auto prepare = waitScreen(win, [](const auto &s) { return s.size() == 64000 && !hudBar(s) && titleMatch(s) < 0.5; });
  ASSERT_EQ(prepare.size(), 64000u);
  std::this_thread::sleep_for(300ms);
  xdo("key space");
  ASSERT_TRUE(hudBar(waitScreen(win, hudBar))) << "stage 8 with its status bar";

  consoleCommand("todevil");
  std::this_thread::sleep_for(3s);  // the map scrolls the last rows and the guardian comes
  consoleCommand("kill_devil");

  // The guardian's minions must leave or be shot and the map reach its top before the stage
  // ends; in the victory Space goes back to the title (while a stage plays it does nothing),
  // so the title coming back proves the victory was reached.
  bool title = false;
  const auto deadline = std::chrono::steady_clock::now() + 4 * kPatience;
  while (!title && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 10; ++i) {
      xdo("key ctrl");
      std::this_thread::sleep_for(150ms);
    }
    xdo("key space");
    std::this_thread::sleep_for(300ms);
    title = titleMatch(logicalScreen(win)) > 0.9;
  }
  EXPECT_TRUE(title) << "no victory: the title never came back\n" << game.output();
  xdo("key ctrl+q");
  EXPECT_EQ(game.waitExit(), 0);
}

}  // namespace
