// The play loop in the whole program, through brindlesim: fixed seeds give the same run twice,
// and a time stop holds both the scrolling map and the spawner for its length.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "testtools/simtrace.h"

namespace {

struct Tick {
  int scroll = 0;
  int entities = 0;
  std::string phase;
};

struct SimRun {
  std::string text;              // the whole trace, sounds included
  std::map<int, Tick> ticks;     // the per-tick lines
};

// Runs brindlesim for `ticks` with the script lines and the game's arguments.
SimRun simulate(const std::string &script, int ticks, const std::string &args) {
  const auto dir = std::filesystem::temp_directory_path() / ("playsim_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto scriptFile = dir / "script.txt";
  std::ofstream(scriptFile) << script;
  const std::string simArgs =
      "--trace --ticks " + std::to_string(ticks) + " --script " + scriptFile.string() + " " + args;
  const simtrace::Result r = simtrace::run(simArgs, false);
  EXPECT_EQ(r.status, 0) << simArgs;
  SimRun run;
  run.text = r.out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const int tick = simtrace::stateTick(line);
    if (tick < 0) continue;
    Tick t;
    t.scroll = simtrace::intField(line, "scroll");
    t.entities = simtrace::intField(line, "entities");
    t.phase = simtrace::field(line, "phase");
    run.ticks[tick] = t;
  }
  std::filesystem::remove_all(dir);
  return run;
}

// Space twice on the title: the start tune is cut short and stage 1 begins at once.
const std::string kStart = "5 down Space\n7 up Space\n9 down Space\n11 up Space\n";

TEST(PlaySim, FixedSeedsGiveTheSameRunTwice) {
  const std::string script = kStart +
                             "30 down Ctrl\n31 up Ctrl\n40 down Left\n60 up Left\n61 down Ctrl\n62 up Ctrl\n"
                             "70 down Up\n90 up Up\n91 down X\n92 up X\n120 down Right\n200 up Right\n"
                             "201 down Z\n300 up Z\n";
  const SimRun a = simulate(script, 400, "+predictable_spawn 1");
  const SimRun b = simulate(script, 400, "+predictable_spawn 1");
  ASSERT_EQ(a.ticks.size(), 400u);
  EXPECT_EQ(a.ticks.at(400).phase, "StagePlaying");
  EXPECT_LT(a.ticks.at(400).scroll, 1984);
  EXPECT_EQ(a.text, b.text);
}

// The ticks after `from` at which the number of entities changed.
std::vector<int> changes(const SimRun &r, int from) {
  std::vector<int> out;
  for (auto it = r.ticks.find(from); it != r.ticks.end() && std::next(it) != r.ticks.end(); ++it)
    if (std::next(it)->second.entities != it->second.entities) out.push_back(std::next(it)->first);
  return out;
}

TEST(PlaySim, TimeStopHoldsTheMapAndTheSpawner) {
  const SimRun plain = simulate(kStart, 500, "+predictable_spawn 1 +god 1");
  const SimRun stopped = simulate(kStart + "50 con powerup queen\n", 500, "+predictable_spawn 1 +god 1");
  ASSERT_EQ(stopped.ticks.size(), 500u);

  // The map holds from the command on until the stop has run out.
  const int held = stopped.ticks.at(50).scroll;
  int last = 50;
  while (stopped.ticks.at(last + 1).scroll == held) ++last;
  const int hold = last - 50;
  EXPECT_GE(hold, 320 - 8);  // 40 units of 8 ticks, the first one cut by the tick it started in
  EXPECT_LE(hold, 320);
  EXPECT_LT(stopped.ticks.at(last + 4).scroll, held) << "and then scrolls on";

  // The spawner's schedule moves by the stop's length, counted in its own units of 8 ticks: its
  // first two spawns come that much later.
  const std::vector<int> before = changes(plain, 50), after = changes(stopped, 50);
  ASSERT_GE(before.size(), 2u);
  ASSERT_GE(after.size(), 2u);
  const int shift = after[0] - before[0];
  EXPECT_EQ(shift % 8, 0);
  EXPECT_GE(shift, hold - 8);
  EXPECT_LE(shift, hold + 8);
  EXPECT_EQ(after[1], before[1] + shift);
}

}  // namespace
