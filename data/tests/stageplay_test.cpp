// Each stage's checker path played in the real game: brindlesim runs the whole program with the
// path as its key script, fixed seeds and the invulnerability cheat, and its trace must show the
// player reaching the map's top with every life it started with; telling the guardian to die
// then ends the stage (the last stage ends in the victory). A disagreement between the checker's
// model of the player and the game shows up here as a lost life or a stage that never ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "data/tests/stagecheck.h"
#include "testtools/simtrace.h"

using namespace stagecheck;

namespace {

struct TraceTick {
  std::string phase;
  int scroll = 0;
  int lives = 0;
};

// Runs brindlesim on the script and returns its per-tick trace lines.
std::map<int, TraceTick> play(const std::string& script, int ticks, const std::string& args) {
  const auto dir = std::filesystem::temp_directory_path() / ("stageplay_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "path.keys";
  std::ofstream(file) << script;
  const std::string simArgs = "--trace --ticks " + std::to_string(ticks) + " --script " + file.string() +
                              " +predictable_spawn 1 +invul 1" + args;
  const simtrace::Result r = simtrace::run(simArgs, false);
  EXPECT_EQ(r.status, 0) << simArgs;
  std::map<int, TraceTick> trace;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const int tick = simtrace::stateTick(line);
    if (tick < 0) continue;
    TraceTick t;
    t.phase = simtrace::field(line, "phase");
    t.scroll = simtrace::intField(line, "scroll");
    t.lives = simtrace::intField(line, "lives");
    trace[tick] = t;
  }
  std::filesystem::remove_all(dir);
  return trace;
}

// The path's script moved to the program's ticks. Stage 1 starts from the title with two
// presses of Space; the others are warped to and leave their "prepare" screen with Space, in
// the frame of their first play tick. Returns that tick.
int startOfPlay(int stage, const std::string& path, std::string& script, std::string& args) {
  const int first = stage == 1 ? 10 : 5;
  script = stage == 1 ? "5 down Space\n7 up Space\n9 down Space\n11 up Space\n" : "5 down Space\n6 up Space\n";
  args = stage == 1 ? "" : " +stage " + std::to_string(stage);
  for (size_t pos = 0; pos < path.size();) {
    const size_t end = path.find('\n', pos);
    const size_t space = path.find(' ', pos);
    script += std::to_string(first + std::stoi(path.substr(pos, space - pos))) + path.substr(space, end - space) + "\n";
    pos = end + 1;
  }
  return first;
}

}  // namespace

class StagePlayedInTheGame : public ::testing::TestWithParam<int> {};

TEST_P(StagePlayedInTheGame, PathReachesTheTopAliveAndTheGuardiansDeathEndsTheStage) {
  const int stage = GetParam();
  const StageFiles files = loadStageFiles(BRINDLE_STAGES_FILE, BRINDLE_MONSTERS_FILE);
  const PathResult path = findPath(stage, files.maps[static_cast<size_t>(stage - 1)]);
  ASSERT_TRUE(path.failures.empty()) << path.failures[0];

  std::string script, args;
  const int first = startOfPlay(stage, keyScript(path.moves), script, args);
  const int last = first + static_cast<int>(path.moves.size()) - 1;  // the path's last move
  script += std::to_string(last + 1) + " con kill_devil\n";
  // The dark knight's dying wave runs some 300 ticks before the last stage can end.
  const int endBy = last + 1 + 400;
  const std::map<int, TraceTick> trace = play(script, endBy, args);
  ASSERT_TRUE(trace.count(endBy)) << "the trace ends early";

  ASSERT_EQ(trace.at(first).phase, "StagePlaying") << "the stage does not start at tick " << first;
  ASSERT_NE(trace.at(first - 1).phase, "StagePlaying") << "the stage starts before tick " << first;
  const int lives = trace.at(first).lives;
  EXPECT_GT(lives, 0);
  for (int t = first; t <= last; ++t) {
    const TraceTick& at = trace.at(t);
    if (at.phase != "StagePlaying" || at.lives != lives) {
      ADD_FAILURE() << "stage " << stage << " tick " << t - first << " of the path (scroll " << at.scroll << "): phase "
                    << at.phase << ", lives " << at.lives << " of " << lives;
      break;
    }
  }
  EXPECT_EQ(trace.at(last).scroll, 0) << "the map has not reached its top when the path ends";

  const std::string ending = stage == 8 ? "Victory" : "EndStage";
  int endedAt = -1;
  for (int t = last + 1; t <= endBy && endedAt < 0; ++t) {
    if (trace.at(t).phase == ending) endedAt = t;
  }
  ASSERT_GE(endedAt, 0) << "stage " << stage << " does not reach " << ending << " after kill_devil";
  EXPECT_EQ(trace.at(endedAt).lives, lives);
  for (int t = last + 1; t < endedAt; ++t) {
    const std::string& phase = trace.at(t).phase;
    EXPECT_TRUE(phase == "StagePlaying" || (stage == 8 && phase == "EndStage")) << "tick " << t << ": " << phase;
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, StagePlayedInTheGame, ::testing::Range(1, 9));
