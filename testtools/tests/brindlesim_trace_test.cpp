// brindlesim's trace read back while the console writes between its lines: the console's copy
// goes straight to the descriptor, the trace through the C stream, and a test that parses the
// trace must still see every line whole and each message after the tick that made it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testtools/simtrace.h"

namespace {

TEST(BrindlesimTrace, ConsoleMessagesLandBetweenWholeTraceLines) {
  std::set<int> spawnTicks;
  std::ostringstream script;
  script << "3 down Space\n4 up Space\n6 down Space\n7 up Space\n";
  // Stage 1 plays from tick 8; every request is spawned, with its message, on its own tick.
  for (int t = 20; t < 1500; t += 7) {
    script << t << " con " << (t % 2 ? "sp_gun" : "sp_pup") << "\n";
    spawnTicks.insert(t);
  }
  const simtrace::Result r = simtrace::runScript(script.str(), "--ticks 1500 --trace +predictable_spawn 1 +invul 1");
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);

  std::istringstream in(r.out);
  int lastTick = 0, messages = 0;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l == "weapon powerup spawned" || l == "protection powerup spawned") {
      ++messages;
      EXPECT_TRUE(spawnTicks.count(lastTick + 1)) << "message after tick " << lastTick;
      continue;
    }
    if (l.find("tick=") == std::string::npos) continue;  // the console's start-up lines
    ASSERT_EQ(l.rfind("tick=", 0), 0u) << "torn line: '" << l << "'";
    ASSERT_EQ(l.find("tick=", 1), std::string::npos) << "torn line: '" << l << "'";
    const int tick = simtrace::stateTick(l);
    if (tick < 0) continue;  // a sound or tune request
    ASSERT_EQ(tick, lastTick + 1) << l;
    const std::string hash = simtrace::field(l, "hash");
    ASSERT_EQ(hash.size(), 8u) << "torn line: '" << l << "'";
    lastTick = tick;
  }
  EXPECT_EQ(lastTick, 1500);
  // A time stop from the map holds the spawner back now and then; nearly all come.
  EXPECT_GT(messages, static_cast<int>(spawnTicks.size()) * 3 / 4);
}

}  // namespace
