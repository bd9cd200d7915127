// The stage map module without a window: the generators, sound numbers, the loaders over small
// fixtures, stage start, cells and rubble, and the map drawing through the recording sink.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/sinks/recording.h"
#include "game/tatlas/tatlas.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/vfs/memstream.h"
#include "qz/vfs/vfs.h"

namespace {

using namespace brindle;

// The outer vector may move its elements as it grows, but a moved vector keeps its heap buffer, so
// the spans handed out by earlier calls stay valid. Nothing is freed before the process ends.
qz::VFile memFile(const std::vector<uint8_t> &bytes) {
  static std::vector<std::vector<uint8_t>> keep;  // the memory file borrows the bytes
  keep.push_back(bytes);
  return qz::makeMemoryVFile(std::span<const uint8_t>(keep.back()), "fixture");
}

// ---- Generators ----

TEST(Generators, FixedSeedSequences) {
  struct Case {
    int (*draw)(int);
    qz::Pcg32 *gen;
    uint64_t stream;
    std::vector<int> expect;
  };
  const Case cases[] = {
      {rndAct, &rndActGen, 666, {67, 44, 23, 36, 78, 18, 26, 12}},
      {rndPlace, &rndPlaceGen, 42, {96, 35, 11, 98, 11, 61, 25, 30}},
  };
  for (const Case &c : cases) {
    // Seeding inside the loop makes the eight draws independent of whatever earlier tests did to
    // these global generators. Streams 666 and 42 are the ones startStage is expected to use with
    // optFixedSpawn.
    c.gen->seed(1, c.stream);
    std::vector<int> got;
    for (int i = 0; i < 8; ++i) got.push_back(c.draw(100));
    EXPECT_EQ(got, c.expect) << "stream " << c.stream;
  }
}

TEST(Generators, BelowTwoGivesZeroWithoutAdvancing) {
  // Not advancing is shown indirectly: after the call with a small n, the next draw below 100 must
  // still be 67 and 96, the first values of the sequences above.
  for (int n : {1, 0, -5}) {
    rndActGen.seed(1, 666);
    rndPlaceGen.seed(1, 42);
    EXPECT_EQ(rndAct(n), 0);
    EXPECT_EQ(rndPlace(n), 0);
    EXPECT_EQ(rndAct(100), 67) << n;
    EXPECT_EQ(rndPlace(100), 96) << n;
  }
}

TEST(Generators, SeedRandomPlaceThenActUnlessFixed) {
  optFixedSpawn = false;
  seedRandom();
  qz::Pcg32 act;
  // The seed of rndPlaceGen cannot be predicted here, so the expected state of rndActGen is
  // rebuilt from the value rndPlaceGen holds after the call. This pins the order: place is seeded
  // first, and act from it.
  act.seed(rndPlaceGen.front(), 69);
  EXPECT_EQ(rndActGen.state, act.state);
  EXPECT_EQ(rndActGen.current, act.current);

  optFixedSpawn = true;
  rndActGen.seed(3, 3);
  // A copy taken before the call shows that seedRandom leaves rndActGen alone while spawns are
  // fixed.
  const qz::Pcg32 before = rndActGen;
  seedRandom();
  EXPECT_EQ(rndActGen.state, before.state);
  optFixedSpawn = false;
}

// ---- Sound numbers ----

TEST(SoundNumbers, SampleAndPriority) {
  // The sink is a local object and the module keeps a pointer to it, so it has to be detached
  // before the test returns. EXPECT failures do not return early, which means the last line is
  // still reached.
  RecordingSoundSink rec;
  setSoundSink(&rec);
  struct Case {
    int number, x;
    std::vector<SoundCall> expect;
  };
  // Number 29 plays the same sample as 28, with the same priority. 36 and -1 lie outside the known
  // numbers and must produce no call at all.
  const Case cases[] = {
      {0, 5, {soundPlay(0, 5, 2)}},      {19, 160, {soundPlay(19, 160, 10)}}, {28, 100, {soundPlay(28, 100, 2)}},
      {29, 100, {soundPlay(28, 100, 2)}}, {35, 160, {soundPlay(35, 160, 1)}}, {25, 7, {soundPlay(25, 7, 5)}},
      {36, 0, {}},                        {-1, 0, {}},
  };
  for (const Case &c : cases) {
    // Without the reset, calls left from the previous case would hide whether an out-of-range
    // number stays silent.
    rec.reset();
    Sound(c.number, c.x);
    EXPECT_EQ(rec.calls, c.expect) << "sound " << c.number;
  }
  setSoundSink(nullptr);
}

// ---- Loaders ----

std::vector<uint8_t> stagesFile(size_t size) { return std::vector<uint8_t>(size, 0x05); }

// One map is 136 rows of 20 cells, 2720 bytes, so the file has 21760. A file that is a byte short
// fails while reading, with an exception; one that is a byte long fails the end-of-file check,
// which ends the process and so needs a death test.
TEST(Loaders, StagesNeedExactlyEightMaps) {
  loadStagesFrom(memFile(stagesFile(8 * 2720)));
  // The very last byte of the last map proves that all eight were filled.
  EXPECT_EQ(stageMaps[7][2719], 0x05);
  EXPECT_THROW(loadStagesFrom(memFile(stagesFile(8 * 2720 - 1))), qz::VFSException);
  EXPECT_DEATH(loadStagesFrom(memFile(stagesFile(8 * 2720 + 1))), "\\(fl\\.tell == fl\\.size\\) is false");
}

// Eight stages: the first with the given records, the others empty.
std::vector<uint8_t> spawnsFile(std::vector<uint8_t> firstStage, size_t emptyStages = 7) {
  std::vector<uint8_t> out = std::move(firstStage);
  out.insert(out.end(), emptyStages, 0);
  return out;
}

TEST(Loaders, SpawnListsReadVariableNumbers) {
  // Two records; the second has a 16-bit delay (0xFD form) and power 300.
  loadMonsterSpawnsFrom(memFile(spawnsFile({2, 3, 1, 60, 17, 0xFD, 0x00, 0x01, 0xFD, 0x2C, 0x01})));
  // ASSERT rather than EXPECT, because the lines below index both records.
  ASSERT_EQ(stageSpawns[0].size(), 2u);
  EXPECT_EQ(stageSpawns[0][0].type, 3);
  EXPECT_EQ(stageSpawns[0][0].delay, 1);
  EXPECT_EQ(stageSpawns[0][0].power, 60);
  EXPECT_EQ(stageSpawns[0][1].type, 17);
  // After 0xFD come two bytes, low byte first: 00 01 gives 256, and 2C 01 gives 300.
  EXPECT_EQ(stageSpawns[0][1].delay, 256);
  EXPECT_EQ(stageSpawns[0][1].power, 300);
  // The seven zero counts appended by spawnsFile load as empty lists.
  EXPECT_TRUE(stageSpawns[7].empty());
}

TEST(Loaders, SpawnListErrors) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char *message;
  };
  // Types run from 1 to 17, so 0 and 18 are the nearest wrong values on either side, and a delay
  // of 0 is refused too. The last case holds nine lists, which leaves one byte unread after the
  // eighth.
  const Case cases[] = {
      {spawnsFile({1, 0, 1, 1}), "invalid monster type"},
      {spawnsFile({1, 18, 1, 1}), "invalid monster type"},
      {spawnsFile({1, 5, 0, 1}), "invalid monster delay"},
      {spawnsFile({0}, 8), "\\(fl\\.tell == fl\\.size\\) is false"},
  };
  for (const Case &c : cases) EXPECT_DEATH(loadMonsterSpawnsFrom(memFile(c.bytes)), c.message);
  // The record stops after its type, so reading the delay runs out of data. That is reported as an
  // exception, unlike the bad values above.
  EXPECT_THROW(loadMonsterSpawnsFrom(memFile(spawnsFile({1, 5}, 0))), qz::VFSException);
}

// ---- Formations ----

std::vector<MonsterSpawn> records(std::initializer_list<std::pair<int, int>> typeDelay) {
  std::vector<MonsterSpawn> out;
  for (auto [t, d] : typeDelay) {
    MonsterSpawn r;
    r.type = t;
    // Power and the group fields keep their defaults, since marking is tested on types and delays.
    r.delay = static_cast<uint16_t>(d);
    out.push_back(r);
  }
  return out;
}

// Types 3 and 4 count as vampires and may mix in one run; groups are numbered from 1, and 0 means
// no group. A long delay matters at the start of a run, not at its end: 5 on the first record
// leaves the whole list unmarked, while 9 on the last record still gives a group of three.
TEST(Formations, RunsOfThreeOrMoreAfterShortDelays) {
  struct Case {
    const char *what;
    std::vector<MonsterSpawn> list;
    std::vector<std::pair<int, int>> expect;  // group id and size per record
  };
  const Case cases[] = {
      {"three in a row", records({{3, 1}, {4, 1}, {3, 1}}), {{1, 3}, {1, 3}, {1, 3}}},
      {"a first vampire with a long wait starts nothing",
       records({{3, 5}, {3, 1}, {3, 1}, {3, 1}}),
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"two runs", records({{1, 1}, {3, 1}, {3, 1}, {3, 2}, {5, 1}, {4, 1}, {4, 1}, {4, 1}, {4, 1}}),
       {{0, 0}, {1, 3}, {1, 3}, {1, 3}, {0, 0}, {2, 4}, {2, 4}, {2, 4}, {2, 4}}},
      {"a pair stays single", records({{3, 1}, {3, 1}, {2, 1}}), {{0, 0}, {0, 0}, {0, 0}}},
      {"the list's first record has no predecessor", records({{3, 1}, {3, 1}, {3, 9}}), {{1, 3}, {1, 3}, {1, 3}}},
  };
  for (const Case &c : cases) {
    // The marks are written into the records themselves, so each case works on a copy of its
    // constant list.
    std::vector<MonsterSpawn> list = c.list;
    markFormations(list);
    std::vector<std::pair<int, int>> got;
    for (const MonsterSpawn &r : list) got.emplace_back(r.groupId, r.groupSize);
    EXPECT_EQ(got, c.expect) << c.what;
  }
}

// ---- Stage start and cells ----

class StageTest : public ::testing::Test {
protected:
  // Maps and spawn lists are globals that the loader tests fill, so every stage test begins by
  // emptying them.
  void SetUp() override {
    for (StageMap &m : stageMaps) m.fill(0);
    for (auto &l : stageSpawns) l.clear();
    optFixedSpawn = false;
  }
  void TearDown() override { optFixedSpawn = false; }
  static void put(int stage, int row, int col, uint8_t code) {
    // Stages count from 1 and the array from 0. Cells are stored row by row. Tests call this
    // before startStage, which builds the playing cells from these codes.
    stageMaps[static_cast<size_t>(stage - 1)][static_cast<size_t>(row * kMapCols + col)] = code;
  }
};

TEST_F(StageTest, StartSetsGlobalsHitsAndHiddenCells) {
  const uint8_t codes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x0D};
  for (int i = 0; i < 10; ++i) put(3, 50, i, codes[i]);
  stageSpawns[2] = records({{3, 1}, {3, 1}, {3, 1}});
  // Everything the start must reset is first given a non-zero value, otherwise the checks below
  // could pass without any reset.
  TimeStop = 7;
  endOfMap = ExitToNextStage = devilSpawned = devilDead = true;
  quake = shake = 4;
  startStage(3);
  EXPECT_EQ(stagenum, 3);
  // The map is 136 * 16 = 2176 pixels high and the screen shows 12 rows, 192 pixels, so 2176 - 192
  // = 1984 puts the bottom of the map on screen.
  EXPECT_EQ(scrollPos, 1984);
  EXPECT_EQ(tickCounter, 1);
  EXPECT_EQ(TimeStop, 0);
  EXPECT_FALSE(endOfMap || ExitToNextStage || devilSpawned || devilDead);
  EXPECT_EQ(quake + shake, 0);
  // The top bit of a state marks a hidden cell and the rest is the hits left. Hidden cells get the
  // same bit in their code, so 0x15 becomes 0x95 with state 0x80 | 28.
  const uint8_t states[] = {10, 8, 13, 18, 23, 0x80 | 28, 0x80 | 33, 0x80 | 10, 0, 0};
  const uint8_t shown[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x95, 0x96, 0x97, 0x18, 0x0D};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(getTileState(50, i), states[i]) << i;
    EXPECT_EQ(getTile(50, i), shown[i]) << i;
  }
  ASSERT_EQ(spawnList.size(), 3u);
  EXPECT_EQ(spawnList[2].groupSize, 3);
  // Marking works on the copy in spawnList, so starting a stage again begins from the list as
  // loaded.
  EXPECT_EQ(stageSpawns[2][0].groupId, 0) << "the loaded list stays unmarked";
  startStage(0);
  startStage(9);
  EXPECT_EQ(stagenum, 3) << "stage numbers outside 1..8 are ignored";
}

TEST_F(StageTest, ReseedsOnlyWithPredictableSpawn) {
  rndActGen.seed(77, 7);
  const qz::Pcg32 before = rndActGen;
  startStage(2);
  EXPECT_EQ(rndActGen.state, before.state);

  optFixedSpawn = true;
  startStage(2);
  qz::Pcg32 act, place;
  // With fixed spawns the stage number itself is the seed, and each generator has its own stream.
  act.seed(2, 666);
  place.seed(2, 42);
  EXPECT_EQ(rndActGen.state, act.state);
  EXPECT_EQ(rndPlaceGen.state, place.state);
}

TEST_F(StageTest, ClearsCheatRequests) {
  cheatToDevil = cheatDevilDead = cheatSpawnGun = cheatSpawnPup = true;
  cheatSpawnType = 5;
  cheatSetStage = 9;
  startStage(1);
  EXPECT_FALSE(cheatToDevil || cheatDevilDead || cheatSpawnGun || cheatSpawnPup);
  EXPECT_EQ(cheatSpawnType, 0);
  EXPECT_EQ(cheatSetStage, 0);
}

TEST_F(StageTest, CellAccessIsBounded) {
  startStage(1);
  setTile(0x33, 135, 19);
  EXPECT_EQ(getTile(135, 19), 0x33);
  // Both coordinates need their own bound. Row 0, column 20 would be flat index 20, which is the
  // valid cell (1, 0), so checking the index alone would let it through.
  for (auto [r, c] : {std::pair{136, 0}, {0, 20}, {-1, 0}, {0, -1}}) {
    setTile(0x44, r, c);
    setTileState(0x44, r, c);
    EXPECT_EQ(getTile(r, c), 0) << r << "," << c;
    EXPECT_EQ(getTileState(r, c), 0) << r << "," << c;
  }
  // None of the refused writes may land in the first cell either.
  EXPECT_EQ(getTile(0, 0), 0);
}

TEST(Tiles, PassableAndBreakable) {
  std::string pass, brk;
  for (int t = 0; t < 256; ++t) {
    pass += isPassableTile(static_cast<uint8_t>(t)) ? 'p' : '.';
    brk += isBreakableTile(static_cast<uint8_t>(t)) ? 'b' : '.';
  }
  // Passable below 0x24 are codes 0 to 12, 0x17 to 0x1A, and 0x22 and 0x23. Building one letter
  // per code makes a failure show exactly which codes changed.
  EXPECT_EQ(pass.substr(0, 0x24), std::string(13, 'p') + std::string(10, '.') + "pppp" + std::string(7, '.') + "pp");
  EXPECT_EQ(pass.substr(0x24, 0x5C), std::string(0x5C, '.'));
  // Codes from 0x80 up are hidden cells: things pass over them, yet they can be broken. Among the
  // plain codes, 0x17 is also both.
  EXPECT_EQ(pass.substr(0x80), std::string(0x80, 'p'));
  EXPECT_EQ(brk.substr(0, 0x80), std::string(0x10, '.') + std::string(8, 'b') + std::string(0x68, '.'));
  EXPECT_EQ(brk.substr(0x80), std::string(0x80, 'b'));
}

TEST_F(StageTest, RubbleByStageAndAtTheEdge) {
  RecordingSoundSink rec;
  setSoundSink(&rec);
  startStage(1);
  // In column 0 there is no cell to the left, so that part of the rubble is dropped while the row
  // above and the cell itself are still written.
  putRubble(10, 0);
  EXPECT_EQ(rec.calls, std::vector<SoundCall>{soundPlay(12, 0, 3)});
  EXPECT_EQ(getTile(9, 0), 0x19);
  EXPECT_EQ(getTile(9, 1), 0x1A);
  EXPECT_EQ(getTile(10, 0), 0x19);
  EXPECT_EQ(getTile(10, 2), 0) << "only the columns beside the block";
  EXPECT_EQ(getTile(11, 0), 0);

  startStage(8);
  putRubble(20, 5);
  // The first row is the one above the block and the second is the block's own, both from one
  // column left to one column right. Stage 8 has its own codes: the middle of the upper row is
  // 0x1A, where stage 1 put 0x19.
  const uint8_t expect[2][3] = {{0x3A, 0x1A, 0x3B}, {0x18, 0x19, 0x3C}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(getTile(19 + r, 4 + c), expect[r][c]) << r << "," << c;
  setSoundSink(nullptr);
}

// ---- Drawing ----

class DrawTest : public StageTest {
protected:
  RecordingDrawSink rec;
  void SetUp() override {
    StageTest::SetUp();
    // Images from other tests would otherwise still be found by name.
    detail::atlasResetForTests();
    const uint32_t px = kWhite;
    // 512 pictures are enough for eight stages of 64 tiles each, numbered from 0 to 511.
    for (uint32_t i = 0; i < 512; ++i) addAtlasImageIndexed("tile_", i, std::span(&px, 1), 1, 1);
    setDrawSink(&rec);
  }
  void TearDown() override {
    // The sink is a member of this fixture, so it is detached before the object goes away.
    setDrawSink(nullptr);
    detail::atlasResetForTests();
    StageTest::TearDown();
  }
  // The tile index drawn for a map cell when the screen shows its row at the top.
  std::string drawnAt(int stage, int row, int col) {
    rec.reset();
    // Scrolling to row * 16 puts that row exactly at y 0. This relies on shake being 0, as
    // startStage leaves it.
    drawMap(stage, row * 16);
    for (const DrawCall &c : rec.calls)
      if (c.x == col * 16 && c.y == 0) return c.name;
    return "";
  }
};

TEST_F(DrawTest, WholeScreenOpaqueWithScrollAndShake) {
  startStage(2);
  shake = 3;
  // Five pixels beyond the last scroll position a thirteenth row would come into view, but row 136
  // does not exist, so 12 * 20 pictures remain.
  drawMap(2, 1984 + 5);
  ASSERT_EQ(rec.calls.size(), 12u * 20u) << "rows past the map's end are skipped";
  // Each stage owns 64 tiles, so code 0 on stage 2 is tile 64. The scroll moves it up by 5 and the
  // shake down by 3, giving y -2.
  EXPECT_EQ(rec.calls.front(), drawPicture("tile_64", 0, -5 + 3, kWhite, Blend::Off));
  rec.reset();
  drawMap(0, 0);
  drawMap(9, 0);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(DrawTest, HiddenCellsBlocksAndStage8) {
  // Stage 1: hidden items show floor (4), blocks with hits show 0x10, a spent item its code.
  put(1, 30, 0, 0x15);
  put(1, 30, 1, 0x11);
  put(1, 30, 2, 0x17);
  put(8, 30, 0, 0x15);
  put(8, 30, 1, 0x17);
  put(8, 30, 2, 0x21);
  put(8, 135, 19, 0x17);
  startStage(1);
  EXPECT_EQ(drawnAt(1, 30, 0), "tile_4");
  EXPECT_EQ(drawnAt(1, 30, 1), "tile_16");
  EXPECT_EQ(drawnAt(1, 30, 2), "tile_4");
  // Clearing the top bit of the state is enough to uncover the cell, with no setTile. While hits
  // remain it looks like block 0x10, tile 16; at 0 its own code 0x15 appears, tile 21.
  setTileState(28, 30, 0);  // uncovered, hits left
  EXPECT_EQ(drawnAt(1, 30, 0), "tile_16");
  setTileState(0, 30, 0);
  EXPECT_EQ(drawnAt(1, 30, 0), "tile_21");
  setTileState(0, 30, 1);
  EXPECT_EQ(drawnAt(1, 30, 1), "tile_17");

  startStage(8);
  EXPECT_EQ(drawnAt(8, 30, 0), "tile_451") << "stage 8 floor is tile 3";
  // Stage 8 tiles start at 7 * 64 = 448. The neighbour holds 0x21, which is 33, so tile 481 is
  // drawn.
  EXPECT_EQ(drawnAt(8, 30, 1), "tile_481") << "a hidden block shows the next cell's tile";
  EXPECT_EQ(drawnAt(8, 135, 19), "tile_448") << "the last cell reads past the map as 0";
  // 0xC5 is 197, and 197 modulo 64 is 5, hence tile 453.
  setTile(0xC0 | 0x05, 30, 2);
  EXPECT_EQ(drawnAt(8, 30, 1), "tile_453") << "the next cell's code is taken modulo 64";
}

TEST_F(DrawTest, SpritesByNameBlendedOrOpaque) {
  drawSprite("tile_", 7, 3, 4);
  drawSpriteOpaque("tile_", 8, 5, 6);
  // An index without a picture, an unknown name and a negative index are skipped silently, so just
  // the first two calls reach the sink.
  drawSprite("tile_", 600, 0, 0);
  drawSprite("nothing_", 0, 0, 0);
  drawSprite("tile_", -1, 0, 0);
  EXPECT_EQ(rec.calls,
            (std::vector<DrawCall>{drawPicture("tile_7", 3, 4), drawPicture("tile_8", 5, 6, kWhite, Blend::Off)}));
}

// ---- Console entries ----

TEST(MapConsole, CheatEntriesSetRequests) {
  // The entries are registered once per process, even if the test is repeated.
  static bool started = false;
  if (!started) {
    qz::conStartup();
    levelmapStartup();
    started = true;
  }
  cheatToDevil = cheatSpawnGun = cheatSpawnPup = cheatDevilDead = false;
  {
    // The lock is held over both queueing the text and running it.
    qz::ConsoleLockGuard lock;
    qz::concmd("todevil\nsp_gun\nsp_pup\nkill_devil\nstage 5\n");
    qz::conRunQueue(262144);
  }
  EXPECT_TRUE(cheatToDevil && cheatSpawnGun && cheatSpawnPup && cheatDevilDead);
  EXPECT_EQ(cheatSetStage, 5);
  cheatSetStage = 0;
}

// ---- Spawn-list numbers past 16 bits ----

// A count, delay or power above 65535 ends the load with "varnum overflow" instead of being cut
// to its low 16 bits (70000 would load as 4464, a count of 65536 as an empty list); 65535 is
// still read whole.
TEST(Loaders, SpawnListNumbersAreSixteenBit) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  // 0xFE is followed by four bytes and 0xFF by eight, low byte first: 70 11 01 00 is 70000. Cut to
  // 16 bits, the delay 65537 would become 1, a legal value, so the mistake would go unnoticed.
  const Case overflows[] = {
      {"count 65536", spawnsFile({0xFE, 0x00, 0x00, 0x01, 0x00})},
      {"delay 65537", spawnsFile({1, 5, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 60})},
      {"power 70000", spawnsFile({1, 5, 1, 0xFE, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const Case &c : overflows) {
    SCOPED_TRACE(c.what);
    // The message is checked as well as the type, which EXPECT_THROW alone would not do.
    try {
      loadMonsterSpawnsFrom(memFile(c.bytes));
      ADD_FAILURE() << "loaded";
    } catch (const qz::ConvOverflowException &e) {
      EXPECT_STREQ(e.what(), "varnum overflow");
    }
  }
  // The limit is on the value, not on the form: 65535 is accepted here in both the four-byte and
  // the eight-byte form.
  loadMonsterSpawnsFrom(memFile(spawnsFile({1, 5, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0})));
  ASSERT_EQ(stageSpawns[0].size(), 1u);
  EXPECT_EQ(stageSpawns[0][0].delay, 65535);
  EXPECT_EQ(stageSpawns[0][0].power, 65535);
}

}  // namespace
