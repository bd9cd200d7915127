// The module's cheats from the console: registration and help, "powerup" words, "spawn"
// requests through the spawner, the god/invul/ghost variables, and word completion.

#include <string>

#include "game/monsters/tests/worldharness.h"
#include "game/x_brindlecap/playloop.h"
#include "qz/cmdcon/tests/contest.h"

namespace worldtest {
namespace {

// The console and both modules start once for the whole suite, so the registered commands are
// shared by its tests.
class Cheats : public WorldTest {
protected:
  static void SetUpTestSuite() {
    contest::start();
    levelmapStartup();
    monstersStartup();
  }
};

std::string typed() { return std::string(qz::conInputText()); }

TEST_F(Cheats, RegisteredWithTheirHelp) {
  struct Case {
    const char *name, *help;
  };
  for (const Case &c : {Case{"powerup", "gain powerup effect"}, Case{"spawn", "spawn non-devil enemy (name [power])"},
                        Case{"god", "toggle god mode"}, Case{"invul", "toggle invulnerability mode"},
                        Case{"ghost", "toggle ghost mode"}}) {
    const qz::ConCommand *cmd = qz::conFindCommand(c.name);
    ASSERT_NE(cmd, nullptr) << c.name;
    EXPECT_EQ(cmd->help, c.help);
  }
  // Each line turns its variable on from false. Protection must then hold although cheatInvul
  // stays off.
  EXPECT_EQ(contest::run("god tan\nghost toggle\n"), "");
  EXPECT_TRUE(cheatGod);
  EXPECT_TRUE(cheatGhost);
  EXPECT_FALSE(cheatInvul);
  EXPECT_TRUE(isCheatProtected());
  // These are globals, so they are put back by hand to keep the protection out of later tests.
  cheatGod = cheatGhost = false;
}

TEST_F(Cheats, PowerupWords) {
  ObjectPlayer *p = ObjectPlayer::create(1);
  contest::run("powerup Rook\n");
  EXPECT_EQ(score, 0) << "words are compared exactly";
  contest::run("powerup rook\n");
  EXPECT_EQ(score, 100);
  // Both values are set together so that only the next 100 points count as new: 19950 + 100 =
  // 20050 passes 20000 once and gives one life, without waiting for a tick.
  score = lastScore = 19950;
  contest::run("powerup rook\n");
  EXPECT_EQ(p->lives, 6) << "a 20000-point boundary crossed";

  // The player holds slot 0, so the dummy lands in slot 1. The clear must put an explosion in that
  // same slot and leave its 900 points unpaid, even with hitMark already set.
  addEntity<Dummy>(false, kind::Enemy, 30, 30)->points = 900;
  worldAt(1)->hitMark = true;
  contest::run("powerup knight\n");
  EXPECT_NE(dynamic_cast<ObjectFire *>(worldAt(1)), nullptr);
  EXPECT_EQ(score, 20050) << "the knight's clear pays nothing";

  contest::run("powerup queen\n");
  EXPECT_EQ(TimeStop, 40);
  soundRec.reset();
  contest::run("powerup king\n");
  // Unlike the score's life, the king's is only owed at first; the next tick pays it and lives go
  // from 6 to 7.
  EXPECT_TRUE(p->IncLives);
  EXPECT_EQ(soundCount(13), 1);
  tick();
  EXPECT_EQ(p->lives, 7);
  contest::run("powerup exit\n");
  EXPECT_TRUE(ExitToNextStage);

  // Nobody alive: queen and king do nothing.
  TimeStop = 0;
  p->IAmKilled = true;
  soundRec.reset();
  contest::run("powerup queen\npowerup king\n");
  EXPECT_EQ(TimeStop, 0);
  EXPECT_EQ(soundCount(13), 0);
}

TEST_F(Cheats, SpawnRequestsGoThroughTheSpawner) {
  ObjectPlayer::create(1);
  // The command only records a request, with power 60 when none is typed; updateSpawns() creates
  // the entity later. A negative power becomes 0.
  EXPECT_EQ(contest::run("spawn knight\n"), "");
  EXPECT_EQ(cheatSpawnType, 5);
  EXPECT_EQ(cheatSpawnPower, 60);
  contest::run("spawn ghost -5\n");
  EXPECT_EQ(cheatSpawnType, 17);
  EXPECT_EQ(cheatSpawnPower, 0);
  EXPECT_EQ(contest::run("spawn dragon\n"), "unknown entity: dragon\n");
  EXPECT_EQ(cheatSpawnType, 0) << "an unknown name cancels the request";
  EXPECT_EQ(cheatSpawnPower, 0);

  // "gun" is spawn type 6: a weapon capsule, made on the next unfrozen tick.
  contest::run("spawn gun\n");
  // A frozen spawner must keep the request, not drop it: the count stays 1, the player alone,
  // until the time stop is lifted.
  TimeStop = 3;
  updateSpawns();
  EXPECT_EQ(countEntities(), 1) << "frozen";
  EXPECT_EQ(cheatSpawnType, 6);
  TimeStop = 0;
  updateSpawns();
  ASSERT_EQ(countEntities(), 2);
  EXPECT_EQ(worldAt(1)->kind, kind::WeaponPickup);
  EXPECT_EQ(cheatSpawnType, 0);
}

TEST_F(Cheats, PickupRequestsComeEvenDuringATimeStop) {
  TimeStop = 10;
  EXPECT_EQ(contest::run("sp_gun\nsp_pup\n"), "");
  // Capturing starts after the commands have run, so the text holds only what the spawner itself
  // prints.
  contest::Capture cap;
  updateSpawns();
  EXPECT_EQ(cap.text(), "weapon powerup spawned\nprotection powerup spawned\n");
  ASSERT_EQ(countEntities(), 2);
  EXPECT_EQ(worldAt(0)->kind, kind::WeaponPickup);
  EXPECT_EQ(worldAt(1)->kind, kind::ProtectPickup);
  // The capsule falls a pixel a tick.
  const int y = worldAt(0)->y;
  // TimeStop was set to 10 above, so this also shows that capsules fall during a time stop.
  tick();
  EXPECT_EQ(worldAt(0)->y, y + 1);
}

TEST_F(Cheats, CompletionFromTheWordLists) {
  struct Case {
    const char *typed, *completed;
  };
  for (const Case &c : {Case{"powerup ro", "powerup rook "}, Case{"spawn walk", "spawn walkingguy "},
                        Case{"spawn vampir1", "spawn vampir1 "}}) {
    qz::conClearInputLine(false);
    // Characters go in one at a time like key presses, and 9 is the tab that asks for completion.
    // A finished word such as "vampir1" just gains a space.
    for (const char *s = c.typed; *s; ++s) qz::conAddInputChar(static_cast<uint8_t>(*s));
    qz::conAddInputChar(9);
    EXPECT_EQ(typed(), c.completed);
  }
  qz::conClearInputLine(false);
}

using Spawner = WorldTest;

// Runs the spawner as the play phase does (the tick counter counts up after it) until
// `lastTick`; returns the ticks on which the world gained entities.
std::vector<int> spawnTicks(int lastTick) {
  // tickCounter is not reset here, so a second call carries on from where the first stopped.
  // Records that create nothing leave no entry in the result.
  std::vector<int> out;
  while (tickCounter <= lastTick) {
    const int before = countEntities();
    updateSpawns();
    if (countEntities() > before) out.push_back(tickCounter);
    ++tickCounter;
  }
  return out;
}

TEST_F(Spawner, RecordsWaitTheirDelayInTicksOfEight) {
  // A record's delay runs after its own turn, in units of 8 ticks. The third record comes at 17
  // and waits 3 * 8, so type 0 has its turn at 41, type 18 at 49 and the last capsule at 57.
  loadMap({}, {{6, 1, 0, 0, 0}, {7, 1, 0, 0, 0}, {6, 3, 0, 0, 0}, {0, 1, 0, 0, 0}, {18, 1, 0, 0, 0}, {6, 1, 0, 0, 0}});
  // Types 0 and 18 take their turns, making nothing.
  EXPECT_EQ(spawnTicks(60), (std::vector<int>{1, 9, 17, 57}));
  EXPECT_EQ(worldAt(1)->kind, kind::ProtectPickup);
  EXPECT_EQ(spawnCursor, 6u);
}

TEST_F(Spawner, EmptyListStopsAtOnceAndTimeStopHoldsTheSchedule) {
  loadMap({});
  updateSpawns();
  // The largest int32_t serves as a wait without end; loading the next map has to restart the
  // countdown.
  EXPECT_EQ(spawnCountdown, 2147483647);
  loadMap({}, {{6, 1, 0, 0, 0}, {6, 1, 0, 0, 0}});
  TimeStop = 2;
  EXPECT_EQ(spawnTicks(20), std::vector<int>{});
  TimeStop = 0;
  // The first record comes as soon as the stop is lifted, at 21. The second follows after 4 ticks,
  // not 8, because waits end on the fixed row 1, 9, 17, 25.
  EXPECT_EQ(spawnTicks(40), (std::vector<int>{21, 25}));
}

TEST_F(Spawner, SpawnMonsterKeepsToKnownTypes) {
  for (int type : {0, -1, 18, 100}) spawnMonster(type, 5, 0, 0);
  EXPECT_EQ(countEntities(), 0);
  // A negative power does not stop a pick-up from being made.
  spawnMonster(6, -5, 0, 0);
  spawnMonster(7, 0, 0, 0);
  ASSERT_EQ(countEntities(), 2);
  EXPECT_EQ(worldAt(0)->kind, kind::WeaponPickup);
  EXPECT_EQ(worldAt(1)->kind, kind::ProtectPickup);
}

}  // namespace
}  // namespace worldtest
