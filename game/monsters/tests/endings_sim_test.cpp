// The whole game through brindlesim, as a process: from the title through the eight stages
// (each guardian fetched with "todevil" and killed with "kill_devil" while the player fires)
// to the victory and back to the title, the same twice; the ending left to run until it
// freezes; without "god", lives running out into GAME OVER; a stage end that an invisible
// player's last stretch of invisibility must not hold up; and stage 6's ground holes, which
// must never kill a player again in the tick it comes back.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testtools/simtrace.h"

namespace {

namespace fs = std::filesystem;

std::string runSim(const std::string &args, int *status) {
  const simtrace::Result r = simtrace::run(args);
  *status = r.status;
  return r.out;
}

struct Line {
  int tick = 0;
  std::string phase;
  int stage = 0;
  std::string hash;
  int lives = 0;
};

using simtrace::field;

// The per-tick state lines (not the sound and tune lines).
std::vector<Line> trace(const std::string &out) {
  std::vector<Line> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("tick=", 0) != 0 || field(l, "phase").empty()) continue;
    Line t;
    t.tick = std::stoi(l.substr(5));
    t.phase = field(l, "phase");
    t.stage = std::stoi(field(l, "stage"));
    t.hash = field(l, "hash");
    t.lives = std::stoi(field(l, "lives"));
    lines.push_back(t);
  }
  return lines;
}

// "phase:stage" each time either changes.
std::vector<std::string> phaseRuns(const std::vector<Line> &lines) {
  std::vector<std::string> runs;
  for (const Line &l : lines) {
    std::string key = l.phase + ":" + std::to_string(l.stage);
    if (runs.empty() || runs.back() != key) runs.push_back(key);
  }
  return runs;
}

// Fire pressed and released all the time, Space now and then (it starts the title and each
// stage-start screen, and does nothing while a stage plays or ends), "todevil" and, a little
// later, "kill_devil" over and over: each acts only when it can.
std::string playScript(int ticks, const std::function<bool(int)> &spaceAt) {
  std::ostringstream s;
  for (int t = 3; t < ticks; ++t) {
    if (t % 4 == 3) s << t << " down Ctrl\n";
    if (t % 4 == 1) s << t << " up Ctrl\n";
    if (t % 10 == 5 && spaceAt(t)) s << t << " down Space\n" << t + 1 << " up Space\n";
    if (t % 25 == 7) s << t << " con todevil\n";
    if (t % 25 == 19) s << t << " con kill_devil\n";
  }
  return s.str();
}

class Endings : public ::testing::Test {
protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("endings_sim_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string script(const std::string &name, const std::string &text) {
    const fs::path f = dir / name;
    std::ofstream(f) << text;
    return f.string();
  }
};

const std::vector<std::string> kWholeGame = {
    "Title:0",          "StagePlaying:1", "EndStage:1",       "StartNextStage:2", "StagePlaying:2", "EndStage:2",
    "StartNextStage:3", "StagePlaying:3", "EndStage:3",       "StartNextStage:4", "StagePlaying:4", "EndStage:4",
    "StartNextStage:5", "StagePlaying:5", "EndStage:5",       "StartNextStage:6", "StagePlaying:6", "EndStage:6",
    "StartNextStage:7", "StagePlaying:7", "EndStage:7",       "StartNextStage:8", "StagePlaying:8", "EndStage:8",
    "Victory:8",        "Title:8"};

TEST_F(Endings, WholeGameFromTheTitleToTheVictoryAndBack) {
  const int ticks = 6000;
  const std::string s = script("play.txt", playScript(ticks, [](int) { return true; }));
  const std::string args = "--ticks " + std::to_string(ticks) + " --trace --no-draw --script " + s +
                           " +predictable_spawn 1 +god 1";
  int status = -1;
  const std::string out = runSim(args, &status);
  ASSERT_EQ(status, 0) << out.substr(0, 2000);
  const std::vector<Line> lines = trace(out);
  std::vector<std::string> runs = phaseRuns(lines);
  // Stage 1 has no stage-start screen; the trace may or may not catch its one tick.
  std::erase(runs, "StartNextStage:1");
  ASSERT_GE(runs.size(), kWholeGame.size());
  runs.resize(kWholeGame.size());  // a new game starts after the title; the first is enough
  EXPECT_EQ(runs, kWholeGame);
  // Every guardian died: the dark knight's own end sound, and the others' death sound on 1 to 7.
  EXPECT_NE(out.find(" sound=19"), std::string::npos);
  EXPECT_NE(out.find("music=ending"), std::string::npos);

  int again = -1;
  EXPECT_TRUE(runSim(args, &again) == out) << "the same script gives the same trace";
  EXPECT_EQ(again, 0);
}

// Left alone, the ending walks the player to the princess and then stands still until Space.
TEST_F(Endings, EndingRunsToItsFrozenSceneThenSpaceReturns) {
  int status = -1;
  const std::string first = runSim("--ticks 6000 --trace --no-draw --script " +
                                       script("a.txt", playScript(6000, [](int) { return true; })) +
                                       " +predictable_spawn 1 +god 1",
                                   &status);
  ASSERT_EQ(status, 0);
  int victoryAt = -1;
  for (const Line &l : trace(first))
    if (l.phase == "Victory") {
      victoryAt = l.tick;
      break;
    }
  ASSERT_GT(victoryAt, 0);
  // The same run, but Space only until well before the victory, and once more long after it.
  const int pressAt = victoryAt + 600;
  std::string text = playScript(victoryAt + 700, [&](int t) { return t < victoryAt - 200; });
  text += std::to_string(pressAt) + " down Space\n" + std::to_string(pressAt + 1) + " up Space\n";
  const std::string out = runSim("--ticks " + std::to_string(victoryAt + 700) +
                                     " --trace --no-draw --script " + script("b.txt", text) +
                                     " +predictable_spawn 1 +god 1",
                                 &status);
  ASSERT_EQ(status, 0);
  std::vector<Line> victory;
  bool titleAfter = false;
  for (const Line &l : trace(out)) {
    if (l.phase == "Victory") victory.push_back(l);
    if (!victory.empty() && l.phase == "Title") titleAfter = true;
  }
  ASSERT_FALSE(victory.empty());
  EXPECT_EQ(victory.front().tick, victoryAt) << "the same game up to the victory";
  EXPECT_EQ(victory.back().tick, pressAt - 1) << "the victory waits for the key";
  // Frozen: the world's hash no longer changes over the last hundred ticks of the scene.
  ASSERT_GT(victory.size(), 200u);
  for (size_t i = victory.size() - 100; i < victory.size(); ++i) EXPECT_EQ(victory[i].hash, victory.back().hash);
  EXPECT_NE(victory[10].hash, victory.back().hash) << "but the ending moved before";
  EXPECT_TRUE(titleAfter);
  EXPECT_NE(out.find(" sound=33"), std::string::npos) << "the princess takes the player's hand";
}

TEST_F(Endings, WithoutGodLosingEveryLifeEndsInGameOver) {
  // Start the game and stand still; only the first two Spaces are pressed.
  const std::string s = script("idle.txt", "5 down Space\n6 up Space\n8 down Space\n9 up Space\n");
  int status = -1;
  const std::string out = runSim("--ticks 20000 --trace --no-draw --script " + s + " +predictable_spawn 1", &status);
  ASSERT_EQ(status, 0);
  const std::vector<Line> lines = trace(out);
  size_t over = 0;
  while (over < lines.size() && lines[over].phase != "GameOver") ++over;
  ASSERT_LT(over, lines.size()) << "no game over in 20000 ticks";
  EXPECT_EQ(lines[over].lives, 0);
  for (size_t i = over; i < lines.size(); ++i) ASSERT_EQ(lines[i].phase, "GameOver") << "it never leaves by itself";
  EXPECT_NE(out.find("music=gameover"), std::string::npos);
}

// The ticks of the sound or tune lines "key=value" (say "sound=11" or "music=miss").
std::vector<int> requestTicks(const std::string &out, const std::string &key, const std::string &value) {
  std::vector<int> ticks;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (simtrace::stateTick(l) < 0 && l.rfind("tick=", 0) == 0 && field(l, key) == value)
      ticks.push_back(std::stoi(l.substr(5)));
  return ticks;
}

// On stage 1 a protection pick-up is shot twice (speed, shield, invisibility) and taken; the
// guardian is fetched and killed while some 13 units of invisibility are left, so the count
// reaches its last stretch while the player walks out. The stage end still finishes.
TEST_F(Endings, StageEndFinishesForAPlayerStillInvisible) {
  const std::string s = script("invisible.txt",
                               "5 down Space\n6 up Space\n8 down Space\n9 up Space\n"
                               "20 con sp_pup\n"
                               "30 down Left\n56 up Left\n"  // under the falling pick-up
                               "100 down Ctrl\n101 up Ctrl\n110 down Ctrl\n111 up Ctrl\n"
                               "200 con todevil\n330 con kill_devil\n");
  int status = -1;
  const std::string out =
      runSim("--ticks 1500 --trace --no-draw --script " + s + " +predictable_spawn 1 +ghost 1", &status);
  ASSERT_EQ(status, 0) << out.substr(0, 2000);
  const std::vector<Line> lines = trace(out);
  int endAt = -1;
  for (const Line &l : lines)
    if (endAt < 0 && l.phase == "EndStage") endAt = l.tick;
  ASSERT_GT(endAt, 0) << "the stage was not cleared";
  // The script did what it is for: two hits on the pick-up, then the invisibility count (one
  // sound per 8-tick unit from 40 down), whose last stretch begins during the stage end.
  const std::vector<int> hits = requestTicks(out, "sound", "11");
  std::vector<int> counts = requestTicks(out, "sound", "28");
  const std::vector<int> odd = requestTicks(out, "sound", "29");
  counts.insert(counts.end(), odd.begin(), odd.end());
  std::sort(counts.begin(), counts.end());
  ASSERT_EQ(hits.size(), 2u);
  ASSERT_GE(counts.size(), 30u) << "the invisibility was not taken, or its count stopped early";
  ASSERT_GT(counts.front(), hits.back());
  ASSERT_GT(counts[29], endAt) << "the count reached 10 before the stage end";

  const std::vector<std::string> runs = phaseRuns(lines);
  const auto end = std::find(runs.begin(), runs.end(), "EndStage:1");
  ASSERT_NE(end, runs.end());
  ASSERT_NE(end + 1, runs.end()) << "the stage end never finished";
  EXPECT_EQ(*(end + 1), "StartNextStage:2");
}

// Stage 6 with the player standing still: the digger's holes kill it now and then ("invul"
// keeps the bullets off, "god" the lives on). A player comes back 32 ticks after its death
// where it died; back inside the hole it would die again in that very tick, 33 ticks after the
// last death.
TEST_F(Endings, GroundHolesNeverKillAPlayerInTheTickItComesBack) {
  const std::string s = script("holes.txt",
                               "5 down Space\n6 up Space\n8 down Space\n9 up Space\n"
                               "20 con stage 6\n40 down Space\n41 up Space\n60 con todevil\n");
  int status = -1;
  const std::string out =
      runSim("--ticks 3500 --trace --no-draw --script " + s + " +predictable_spawn 1 +invul 1 +god 1", &status);
  ASSERT_EQ(status, 0) << out.substr(0, 2000);
  ASSERT_FALSE(requestTicks(out, "sound", "24").empty()) << "no hole was dug";
  const std::vector<int> deaths = requestTicks(out, "music", "miss");
  ASSERT_GE(deaths.size(), 3u) << "the holes no longer reach the player";
  for (size_t i = 1; i < deaths.size(); ++i)
    EXPECT_GT(deaths[i] - deaths[i - 1], 33) << "killed again on coming back, at tick " << deaths[i];
}

}  // namespace
