// The built stages checked to be finishable, and the checker itself checked on small faults.
#include <gtest/gtest.h>

#include <fstream>

#include "data/tests/stagecheck.h"

using namespace stagecheck;

namespace {

const StageFiles& built() {
  static const StageFiles files = loadStageFiles(BRINDLE_STAGES_FILE, BRINDLE_MONSTERS_FILE);
  return files;
}

void expectNone(const std::vector<std::string>& failures) {
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// An open field with the gate in place: the smallest map that passes.
Map openField(int stage) {
  Map m;
  m.fill(stage == 8 ? 3 : 4);
  if (stage == 8) {
    for (int r : {2, 3}) {
      for (int c = 8; c <= 10; ++c) m[static_cast<size_t>(r * kCols + c)] = static_cast<uint8_t>(0x3D + c - 8);
    }
  } else {
    m[2 * kCols + 9] = 0x1F;
    m[2 * kCols + 10] = 0x20;
  }
  return m;
}
void put(Map& m, int row, int col, uint8_t t) { m[static_cast<size_t>(row * kCols + col)] = t; }

bool anyMentions(const std::vector<std::string>& failures, const std::string& text) {
  for (const std::string& f : failures) {
    if (f.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

class BuiltStage : public ::testing::TestWithParam<int> {};

TEST_P(BuiltStage, MapIsFinishableAndLeavesTheEndingAlone) {
  const int stage = GetParam();
  const Map& map = built().maps[static_cast<size_t>(stage - 1)];
  expectNone(checkCodes(stage, map));
  expectNone(checkStart(stage, map));
  expectNone(checkGateAndCage(stage, map));
  expectNone(checkRubbleClearOfTheEnd(stage, map));
  if (stage == 5) expectNone(checkStageFive(map));
  if (stage == 6) expectNone(checkStageSix(map));
  if (stage == 8) expectNone(checkStageEight(map));

  const PathResult path = findPath(stage, map);
  expectNone(path.failures);
  if (!path.failures.empty()) return;
  if (stage == 8) expectNone(checkStageEightRubble(map, path));

  const std::string name = std::string(BRINDLE_KEYS_DIR) + "/stage" + std::to_string(stage) + "-path.keys";
  // Once the player stands at the top, the guardian (there since the scroll passed 79) is told
  // to die, which ends the stage in the game.
  std::ofstream(name) << keyScript(path.moves) << path.moves.size() + 10 << " con kill_devil\n";
  std::cout << "stage " << stage << ": path written to " << name << ", ending at x " << path.endX << " y " << path.endY
            << "\n";
}

TEST_P(BuiltStage, SpawnListFitsTheMap) {
  const int stage = GetParam();
  expectNone(checkSpawns(stage, built().spawns[static_cast<size_t>(stage - 1)]));
}

INSTANTIATE_TEST_SUITE_P(Stages, BuiltStage, ::testing::Range(1, 9));

TEST(BuiltStages, EverySpawnKindIsUsed) { expectNone(checkEveryKindUsed(built())); }

// ---- The checker on faults it must find ---------------------------------------------------------

TEST(StageChecker, OpenFieldPassesOnEveryStage) {
  for (int stage = 1; stage <= 8; ++stage) {
    const Map m = openField(stage);
    EXPECT_TRUE(checkGateAndCage(stage, m).empty()) << stage;
    const PathResult p = findPath(stage, m);
    EXPECT_TRUE(p.failures.empty()) << stage;
    EXPECT_EQ(p.moves.size(), 2u * 1983 + 60);
    EXPECT_EQ(p.moves.front(), Move::None) << "keys pressed with the stage's first tick never reach the player";
    EXPECT_GE((p.endY + 10) / 16, stage == 5 ? 6 : stage == 8 ? 7 : 2) << stage;
  }
}

TEST(StageChecker, KeyScriptReleasesOnTheLastTickAKeyMustCount) {
  // The game still counts a key in the tick after its release, so the release is written on
  // the last tick of the move; a move of one tick is a press and a release at that tick.
  using M = Move;
  const struct {
    std::vector<Move> moves;
    const char* script;
  } cases[] = {
      {{}, ""},
      {{M::None, M::None}, ""},
      {{M::Right}, "0 down Right\n0 up Right\n"},
      {{M::None, M::Left, M::Left, M::Up, M::None}, "1 down Left\n2 up Left\n3 down Up\n3 up Up\n"},
      {{M::Down, M::Down, M::Down}, "0 down Down\n2 up Down\n"},
      {{M::Up, M::None, M::Up}, "0 down Up\n0 up Up\n2 down Up\n2 up Up\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(keyScript(c.moves), c.script);
}

TEST(StageChecker, PathReplayedThroughAWindingMapStaysAlive) {
  // Walls across the map with a two-column gap that moves from side to side.
  Map m = openField(1);
  const int gaps[] = {2, 16, 9, 1, 17};
  for (int i = 0; i < 5; ++i) {
    const int row = 120 - i * 22;
    for (int c = 0; c < kCols; ++c) {
      if (c != gaps[i] && c != gaps[i] + 1) put(m, row, c, 0x0D);
    }
  }
  const PathResult p = findPath(1, m);
  ASSERT_TRUE(p.failures.empty()) << p.failures[0];
  // The script holds one key at a time and releases everything at the end.
  const std::string s = keyScript(p.moves);
  EXPECT_NE(s.find(" down Left\n"), std::string::npos);
  EXPECT_NE(s.find(" down Right\n"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 1), "\n");
  int held = 0;
  for (size_t pos = 0; pos < s.size();) {
    const size_t end = s.find('\n', pos);
    const std::string line = s.substr(pos, end - pos);
    held += line.find(" down ") != std::string::npos ? 1 : -1;
    EXPECT_GE(held, 0);
    EXPECT_LE(held, 1);
    pos = end + 1;
  }
  EXPECT_EQ(held, 0);
}

TEST(StageChecker, PathPlaysTheSameWhetherHiddenItemsStopThePlayerOrNot) {
  // Hidden extra lives and exits along a winding way, some right beside where the player must
  // pass: the game lets the player walk over them until they are shot, the checker does not,
  // so the path it finds must keep its probes off them to play the same in the game.
  Map m = openField(3);
  for (int row = 20; row < 124; row += 13) {
    const int gap = (row / 13) % 2 ? 3 : 14;
    for (int c = 0; c < kCols; ++c) {
      if (c < gap || c > gap + 2) put(m, row, c, 0x0D);
    }
    put(m, row + 1, gap + 3, 0x15);
    put(m, row - 2, gap - 1, 0x16);
    put(m, row - 1, gap + 1, 0x15);  // right above the gap's middle: the way narrows to one side
  }
  const PathResult p = findPath(3, m);
  ASSERT_TRUE(p.failures.empty()) << p.failures[0];
  const auto checker = replay(3, m, p.moves, false);
  const auto game = replay(3, m, p.moves, true);
  ASSERT_EQ(checker.size(), p.moves.size());
  EXPECT_EQ(checker, game);
  EXPECT_EQ(checker.back(), std::make_pair(p.endX, p.endY));
}

TEST(StageChecker, FindsTheFaultsOfBadMaps) {
  struct Case {
    const char* what;
    int stage;
    void (*change)(Map&);
    std::vector<std::string> (*check)(int, const Map&);
    const char* expected;
  };
  static const Case cases[] = {
      {"a wall across the map", 3, [](Map& m) { for (int c = 0; c < kCols; ++c) put(m, 60, c, 0x24); },
       [](int s, const Map& m) { return findPath(s, m).failures; }, "no way on"},
      {"blocks count as walls", 2, [](Map& m) { for (int c = 0; c < kCols; ++c) put(m, 90, c, c % 2 ? 0x10 : 0x15); },
       [](int s, const Map& m) { return findPath(s, m).failures; }, "no way on"},
      {"the scenery codes past the rubble stop the player too", 4,
       [](Map& m) { for (int c = 0; c < kCols; ++c) put(m, 70, c, static_cast<uint8_t>(0x1B + c % 7)); },
       [](int s, const Map& m) { return findPath(s, m).failures; }, "no way on"},
      {"a blocked start", 1, [](Map& m) { put(m, 134, 11, 0x0F); }, checkStart, "row 134 column 11"},
      {"a code above 0x3F", 7, [](Map& m) { put(m, 50, 3, 0x40); }, checkCodes, "row 50 column 3"},
      {"the gate missing", 2, [](Map& m) { put(m, 2, 10, 0x24); }, checkGateAndCage, "row 2 column 10"},
      {"the cage missing", 8, [](Map& m) { put(m, 3, 8, 0x24); }, checkGateAndCage, "row 3 column 8"},
      {"a block whose rubble covers the gate", 1, [](Map& m) { put(m, 3, 11, 0x10); }, checkRubbleClearOfTheEnd,
       "row 3 column 11"},
      {"a block beside the gate is fine, one further is not", 1, [](Map& m) { put(m, 2, 12, 0x11); put(m, 2, 11, 0x11); },
       checkRubbleClearOfTheEnd, "row 2 column 11"},
      {"a hidden block in stage 5's causeway", 5, [](Map& m) { put(m, 6, 8, 0x17); }, checkRubbleClearOfTheEnd,
       "row 6 column 8"},
      {"a block under stage 8's ending rubble", 8, [](Map& m) { put(m, 8, 10, 0x11); }, checkRubbleClearOfTheEnd,
       "row 8 column 10"},
      {"a block whose rubble covers the cage", 8, [](Map& m) { put(m, 4, 7, 0x10); }, checkRubbleClearOfTheEnd,
       "row 4 column 7"},
      {"a hole picture on stage 6", 6, [](Map& m) { put(m, 80, 1, 9); }, [](int, const Map& m) { return checkStageSix(m); },
       "row 80 column 1"},
      {"scenery where the digger digs", 6, [](Map& m) { put(m, 12, 17, 0x0D); },
       [](int, const Map& m) { return checkStageSix(m); }, "row 12 column 17"},
      {"an exit item on stage 8", 8, [](Map& m) { put(m, 40, 4, 0x16); }, [](int, const Map& m) { return checkStageEight(m); },
       "row 40 column 4"},
      {"the ending's rubble picture on stage 8", 8, [](Map& m) { put(m, 70, 0, 59); },
       [](int, const Map& m) { return checkStageEight(m); }, "row 70 column 0"},
      {"a cage tile away from the cage", 8, [](Map& m) { put(m, 20, 0, 62); },
       [](int, const Map& m) { return checkStageEight(m); }, "row 20 column 0"},
      {"the princess's window missing", 8, [](Map& m) { put(m, 2, 14, 0x24); },
       [](int, const Map& m) { return checkStageEight(m); }, "row 2 column 14"},
      {"a hidden block in the last cell", 8, [](Map& m) { put(m, 135, 19, 0x17); },
       [](int, const Map& m) { return checkStageEight(m); }, "row 135 column 19"},
  };
  for (const Case& c : cases) {
    Map m = openField(c.stage);
    c.change(m);
    const std::vector<std::string> f = c.check(c.stage, m);
    EXPECT_TRUE(anyMentions(f, c.expected)) << c.what << ": expected a failure naming \"" << c.expected << "\"";
    EXPECT_TRUE(anyMentions(f, "stage " + std::to_string(c.stage))) << c.what;
  }
}

// Stage 5's lake: the kraken settles with its top at y 18 to 26 and its left edge at x 12 to 260,
// so its 40 x 48 pictures reach rows 1 to 4 and columns 0 to 18.
TEST(StageChecker, StageFiveLakeUnderEveryPlaceTheKrakenShows) {
  Map lake = openField(5);
  for (int r = 1; r <= 4; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (r != 2 || (c != 9 && c != 10)) put(lake, r, c, 0x28);
    }
  }
  EXPECT_TRUE(checkStageFive(lake).empty());
  {
    Map m = lake;
    put(m, 3, 9, 0x0B);   // the gate's doorstep under the surface
    put(m, 3, 10, 0x0B);
    put(m, 0, 5, 0x24);   // the wall above, where it never shows
    put(m, 1, 19, 0x24);  // the last column, past its reach
    put(m, 5, 12, 0x2C);  // the shore below
    EXPECT_TRUE(checkStageFive(m).empty());
  }
  struct Case {
    int row, col;
    uint8_t tile;
  };
  static const Case cases[] = {
      {3, 8, 0x23},   // a landing stage before the gate
      {1, 0, 0x24},   // the wall at the top of its head, at its leftmost
      {4, 18, 0x2C},  // the shore at its ripples, at its rightmost
      {2, 11, 0x26},  // a tower beside the gate
      {3, 8, 0x0B},   // the doorstep's picture away from the gate
  };
  for (const Case& c : cases) {
    Map m = lake;
    put(m, c.row, c.col, c.tile);
    const std::vector<std::string> f = checkStageFive(m);
    EXPECT_EQ(f.size(), 1u) << c.row << "," << c.col;
    EXPECT_TRUE(anyMentions(f, "stage 5 row " + std::to_string(c.row) + " column " + std::to_string(c.col)));
  }
}

TEST(StageChecker, StageEightRubbleThatClosesTheOnlyGap) {
  // A wall two rows thick with a gap of one column (the 12-pixel player fits through it), and a
  // block just below the wall at column 10: its rubble's upper-left piece (solid on stage 8) lands
  // in the gap, and the passage it opens in its own column ends at the wall's upper row.
  Map m = openField(8);
  for (int c = 0; c < kCols; ++c) {
    if (c != 9) {
      put(m, 59, c, 0x24);
      put(m, 60, c, 0x24);
    }
  }
  put(m, 61, 10, 0x10);
  const PathResult p = findPath(8, m);
  ASSERT_TRUE(p.failures.empty()) << p.failures[0];
  const std::vector<std::string> f = checkStageEightRubble(m, p);
  EXPECT_TRUE(anyMentions(f, "stage 8 row 61 column 10")) << (f.empty() ? "no failure" : f[0]);

  put(m, 61, 10, 4);
  put(m, 61, 15, 0x10);  // far from the gap: harmless
  EXPECT_TRUE(checkStageEightRubble(m, findPath(8, m)).empty());
}

TEST(StageChecker, SpawnListFaults) {
  struct Case {
    const char* what;
    std::vector<Spawn> list;
    const char* expected;  // nullptr: passes
  };
  const std::vector<Case> cases = {
      {"a fair list", {{1, 200, 40}, {2, 200, 0}, {17, 10, 3}, {6, 1, 0}}, nullptr},
      {"a ghost of power 2", {{17, 10, 2}}, "ghost"},
      {"a sphere that never fires", {{1, 10, 1}}, "at least 2"},
      {"clouds and pick-ups need no power", {{2, 10, 0}, {6, 10, 0}, {7, 10, 0}}, nullptr},
      // The guardian comes at tick 3808: the 477th unit of 8 ticks is too late.
      {"the last record just in time", {{1, 475, 9}, {1, 1, 9}}, nullptr},
      {"the last record after the guardian", {{1, 476, 9}, {1, 1, 9}}, "record"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> f = checkSpawns(3, c.list);
    if (c.expected == nullptr) {
      EXPECT_TRUE(f.empty()) << c.what << ": " << f[0];
    } else {
      EXPECT_TRUE(anyMentions(f, c.expected)) << c.what;
    }
  }
}

TEST(StageChecker, EveryKindUsedNamesTheMissingOnes) {
  StageFiles files;
  for (int t = 1; t <= 17; ++t) {
    if (t != 13) files.spawns[static_cast<size_t>(t % 8)].push_back({t, 1, 5});
  }
  const std::vector<std::string> f = checkEveryKindUsed(files);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NE(f[0].find("type 13"), std::string::npos);
}
