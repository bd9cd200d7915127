// The play loop in the running program: every spawn type through the spawner, the real stage
// lists making what their records name, and the play phases' own rules (the frozen world while
// the exit tune plays, the guardian's entrance clearing the screen, stepping back a stage, a
// focus loss on the stage-start screen, the ending's run to the princess).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "game/levelmap/levelmap.h"
#include "game/monsters/enemies.h"
#include "game/monsters/guardians.h"
#include "game/monsters/monsters.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/x_brindlecap/endphases.h"
#include "game/x_brindlecap/playloop.h"
#include "game/x_brindlecap/stagephases.h"
#include "game/x_brindlecap/tests/gameharness.h"

namespace {

using namespace gametest;
using worldtest::countKind;
using worldtest::firstOf;

// ---- The spawner ----

struct Made {
  std::type_index type;
  int32_t kind;
  bool takesPower;  // its fire chance is the record's power
};

// What each spawn type makes: the spawn numbers of the stage lists and the console.
const std::vector<Made> &madeBySpawnType() {
  static const std::vector<Made> table{
      {typeid(void), -1, false},  // type 0: nothing
      {typeid(EnemySphere), kind::Enemy, true},
      {typeid(EnemyCloud), kind::Enemy, false},  // a cloud never fires
      {typeid(EnemyVampir), kind::Enemy, true},
      {typeid(EnemyVampir1), kind::Enemy, true},
      {typeid(EnemyKnight), kind::Enemy, true},
      {typeid(ObjectGun), kind::WeaponPickup, false},
      {typeid(ObjectPowerup), kind::ProtectPickup, false},
      {typeid(EnemyCarlson), kind::Enemy, true},
      {typeid(EnemyDaemon), kind::Enemy, true},
      {typeid(EnemyHag), kind::Enemy, true},
      {typeid(EnemyJBall), kind::Enemy, true},
      {typeid(EnemySkeleton), kind::Enemy, true},
      {typeid(EnemyChaos), kind::Enemy, true},
      {typeid(EnemyMine), kind::Enemy, true},
      {typeid(EnemyWalkingGuy), kind::Enemy, true},
      {typeid(EnemyMonk), kind::Enemy, true},
      {typeid(EnemyGhost), kind::Enemy, true},
  };
  return table;
}

// The entities added since the world held `before` of them, in list order.
std::vector<BaseMovable *> addedSince(const std::vector<BaseMovable *> &before) {
  std::vector<BaseMovable *> out;
  forEachEntity([&](BaseMovable &e) {
    bool old = false;
    for (const BaseMovable *b : before) old |= b == &e;
    if (!old) out.push_back(&e);
  });
  return out;
}

std::vector<BaseMovable *> everyEntity() { return addedSince({}); }

class Spawner : public PhaseTest {
protected:
  void SetUp() override {
    PhaseTest::SetUp();
    clearEntities();
    TimeStop = 0;
    tickCounter = 1;
    spawnCountdown = 0;
    cheatSpawnType = 0;
  }
  void TearDown() override {
    clearEntities();
    PhaseTest::TearDown();
  }
};

// A list with one record of each type, taken one a tick as the play phase runs the spawner.
TEST_F(Spawner, EveryTypeMakesItsClass) {
  spawnList.clear();
  for (int type = 1; type <= 17; ++type) spawnList.push_back({type, 1, 37, 0, 0});
  spawnCursor = 0;
  std::vector<int> madeTypes;
  for (int t = 0; t < 400 && spawnCursor < spawnList.size(); ++t) {
    const std::vector<BaseMovable *> before = everyEntity();
    const uint32_t cursor = spawnCursor;
    updateSpawns();
    ++tickCounter;
    if (spawnCursor == cursor) continue;
    const int type = spawnList[cursor].type;
    const std::vector<BaseMovable *> made = addedSince(before);
    ASSERT_EQ(made.size(), 1u) << "type " << type;
    const Made &want = madeBySpawnType()[static_cast<size_t>(type)];
    const BaseMovable &e = *made[0];
    EXPECT_EQ(std::type_index(typeid(e)), want.type) << "type " << type;
    EXPECT_EQ(made[0]->kind, want.kind) << "type " << type;
    if (want.takesPower) {
      EXPECT_EQ(made[0]->fireChance, 37) << "type " << type;
    }
    madeTypes.push_back(type);
  }
  std::vector<int> all;
  for (int type = 1; type <= 17; ++type) all.push_back(type);
  EXPECT_EQ(madeTypes, all);
}

TEST_F(Spawner, NegativePowerBecomesZeroAndFormationsReachTheVampires) {
  spawnMonster(spawn::Knight, -5, 0, 0);
  auto *knight = firstOf<EnemyKnight>();
  ASSERT_NE(knight, nullptr);
  EXPECT_EQ(knight->fireChance, 0);

  for (int type : {spawn::Vampir, spawn::Vampir1}) {
    clearEntities();
    spawnMonster(type, 40, 7, 3);
    auto *v = firstOf<EnemyVampir>();
    ASSERT_NE(v, nullptr) << type;
    EXPECT_EQ(v->formation, 7) << type;
  }
}

// Each stage's own list, record by record: what comes is what the record names, and a
// vampire of a marked formation belongs to it.
TEST_F(Spawner, RealStageListsMakeWhatTheirRecordsName) {
  int records = 0, inFormation = 0;
  for (int stage = 1; stage <= kStageCount; ++stage) {
    SCOPED_TRACE(stage);
    startStage(stage);
    clearEntities();
    ASSERT_FALSE(spawnList.empty());
    for (size_t i = 0; i < spawnList.size(); ++i) {
      const MonsterSpawn rec = spawnList[i];
      spawnCountdown = 0;
      updateSpawns();
      ASSERT_EQ(spawnCursor, i + 1);
      const std::vector<BaseMovable *> made = everyEntity();
      ASSERT_EQ(made.size(), 1u) << "record " << i << ", type " << rec.type;
      const Made &want = madeBySpawnType()[static_cast<size_t>(rec.type)];
      const BaseMovable &e = *made[0];
      EXPECT_EQ(std::type_index(typeid(e)), want.type) << "record " << i << ", type " << rec.type;
      if (want.takesPower) {
        EXPECT_EQ(made[0]->fireChance, rec.power) << "record " << i;
      }
      if (auto *v = dynamic_cast<EnemyVampir *>(made[0])) {
        EXPECT_EQ(v->formation, rec.groupId) << "record " << i;
        inFormation += rec.groupId != 0;
      }
      ++records;
      // Empty the world for the next record; emptying it also rewinds the list.
      const uint32_t cursor = spawnCursor;
      clearEntities();
      spawnCursor = cursor;
    }
  }
  EXPECT_GT(records, 100);
  EXPECT_GT(inFormation, 0) << "the real lists hold formations";
}

// ---- The play phases ----

// While the exit tune plays the map, the entities, the spawner and the tick counter all hold;
// its end starts the next stage.
TEST_F(PhaseTest, ExitTuneFreezesTheWorld) {
  play(3);
  cheatSpawnType = 0;
  spawnMonster(spawn::Sphere, 60, 0, 0);
  ExitToNextStage = true;
  frames(1);
  auto &playing = *static_cast<PhaseStagePlaying *>(phases::find("StagePlaying"));
  ASSERT_TRUE(playing.exitingStage);
  ASSERT_LT(spawnCursor, spawnList.size());
  spawnCountdown = 0;  // a record is due: a running spawner takes it at once
  struct Snapshot {
    int scroll, tick;
    uint32_t cursor;
    std::vector<int> ages, ys;
  };
  auto snap = [] {
    Snapshot s{scrollPos, tickCounter, spawnCursor, {}, {}};
    forEachEntity([&](BaseMovable &e) {
      s.ages.push_back(e.age);
      s.ys.push_back(e.y);
    });
    return s;
  };
  const Snapshot held = snap();
  frames(12);
  EXPECT_EQ(phases::current(), "StagePlaying");
  const Snapshot now = snap();
  EXPECT_EQ(now.scroll, held.scroll) << "the map holds";
  EXPECT_EQ(now.tick, held.tick) << "no ticks are counted";
  EXPECT_EQ(now.cursor, held.cursor) << "nothing spawns";
  EXPECT_EQ(now.ages, held.ages) << "nothing thinks";
  EXPECT_EQ(now.ys, held.ys) << "nothing moves";
  soundRec.finished = 1;
  frames(2);
  EXPECT_EQ(phases::current(), "StartNextStage");
  EXPECT_EQ(stagenum, 4);
}

// The guardian comes when the top screen row reaches map row 4; what is on screen then turns
// into explosions and pays nothing, while the pick-ups stay.
TEST_F(PhaseTest, GuardianEntranceClearsTheScreenWithoutPoints) {
  play(1);
  keepOnlyPlayers();
  spawnCursor = static_cast<uint32_t>(spawnList.size());  // no more spawns
  for (int type : {spawn::Sphere, spawn::Knight, spawn::Ghost, spawn::Gun}) spawnMonster(type, 60, 0, 0);
  std::vector<size_t> cleared;  // the slots of the enemies and of the bullet
  for (size_t i = 0; i < worldSize(); ++i) {
    BaseMovable *e = worldAt(i);
    if (!e) continue;
    e->y = 60;
    if (e->kind == kind::Enemy) {
      e->hitMark = true;  // each would pay its points if it were removed
      e->points = 1000;
      cleared.push_back(i);
    }
  }
  ASSERT_EQ(cleared.size(), 3u);
  ObjectBullet *bullet = ObjectBullet::create(100, 80, 0, 16, kCommonBulletType, nullptr, false);
  ASSERT_NE(bullet, nullptr);
  ASSERT_EQ(bullet->kind, kind::EnemyBullet);
  for (size_t i = 0; i < worldSize(); ++i)
    if (worldAt(i) == bullet) cleared.push_back(i);
  score = lastScore = 0;

  scrollPos = 5 * 16;  // one pixel above the guardian's row
  tickCounter |= 1;    // a scrolling tick
  frames(1);
  ASSERT_TRUE(devilSpawned);
  EXPECT_EQ(countKind(kind::Guardian), 1);
  EXPECT_NE(firstOf<EnemyBigHag>(), nullptr) << "stage 1's guardian";
  for (size_t i : cleared) EXPECT_NE(dynamic_cast<ObjectFire *>(worldAt(i)), nullptr) << "slot " << i;
  EXPECT_EQ(countKind(kind::Enemy), 0);
  EXPECT_EQ(countKind(kind::EnemyBullet), 0);
  EXPECT_EQ(countKind(kind::Explosion), 4);
  EXPECT_EQ(countKind(kind::WeaponPickup), 1) << "pick-ups stay";
  frames(10);  // the explosions burn out; the replaced enemies were never removed, so never paid
  EXPECT_EQ(score, 0);
}

TEST_F(PhaseTest, StagePrevGoesBackOneStage) {
  struct Case {
    int from, to;
  };
  for (const Case c : {Case{3, 2}, Case{2, 1}, Case{8, 7}, Case{1, 1}}) {
    toTitle();
    play(c.from);
    qz::concmd("stage_prev");
    runQueue();
    frames(1);
    if (c.to != 1) {
      EXPECT_EQ(phases::current(), "StartNextStage") << c.from;
      tap(qz::Key::Space);
      frames(1);
    }
    EXPECT_EQ(phases::current(), "StagePlaying") << c.from;
    EXPECT_EQ(stagenum, c.to) << c.from;
    EXPECT_EQ(spawnList.size(), stageSpawns[static_cast<size_t>(c.to - 1)].size()) << c.from;
  }
}

// "defocus_pause" pauses a stage in play; a focus loss on the stage-start screen must not
// carry a pause into the stage that Space starts.
TEST_F(PhaseTest, FocusLostOnTheStageStartDoesNotPauseTheStage) {
  ASSERT_TRUE(optPauseOnDefocus);
  cheatSetStage = 4;
  frames(1);
  ASSERT_EQ(phases::current(), "StartNextStage");
  onFocusChange(false);
  runQueue();
  frames(2);
  tap(qz::Key::Space);
  frames(3);
  EXPECT_EQ(phases::current(), "StagePlaying");
  EXPECT_FALSE(paused);
  const int scroll = scrollPos;
  frames(4);
  EXPECT_LT(scrollPos, scroll) << "the stage runs";
}

// The victory runs until the princess has taken every living player by the hand (her state 4,
// the players finished) and only then freezes; a player who died as the last stage ended
// neither walks nor holds the ending up.
TEST_F(PhaseTest, EndingFreezesOnlyOnceThePrincessHasTakenTheHand) {
  struct Case {
    const char *what;
    bool princessFirst;  // her slot lies before the players': she looks at them before they move
    std::function<void(ObjectPlayer &p1, ObjectPlayer &p2)> setup;
    bool p1Walks, p2Walks;
  };
  const auto outOfLives = [](ObjectPlayer &p) {
    p.lives = 0;
    p.kind = kind::PlayerDead;
    p.IAmKilled = true;
  };
  const Case cases[] = {
      {"both alive", false, [](ObjectPlayer &, ObjectPlayer &) {}, true, true},
      {"both alive, princess first", true, [](ObjectPlayer &, ObjectPlayer &) {}, true, true},
      {"player 2 out of lives", false, [&](ObjectPlayer &, ObjectPlayer &p2) { outOfLives(p2); }, true, false},
      {"player 2 out of lives, princess first", true, [&](ObjectPlayer &, ObjectPlayer &p2) { outOfLives(p2); },
       true, false},
      {"player 1 out of lives", false, [&](ObjectPlayer &p1, ObjectPlayer &) { outOfLives(p1); }, false, true},
      // Lost a life as the stage ended but has lives left: it is not out of the game.
      {"player 2 waiting to come back", true,
       [](ObjectPlayer &, ObjectPlayer &p2) {
         p2.kind = kind::PlayerDead;
         p2.lives = 2;
       },
       true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    toTitle();
    play(8);
    clearEntities();
    if (c.princessFirst) addEntity<EnemyPrincess>(true);
    ObjectPlayer *p1 = ObjectPlayer::create(1);
    ObjectPlayer *p2 = ObjectPlayer::create(2);
    ASSERT_TRUE(p1 && p2);
    if (!c.princessFirst) addEntity<EnemyPrincess>(true);
    spawnCursor = static_cast<uint32_t>(spawnList.size());
    devilSpawned = devilDead = endOfMap = true;
    scrollPos = 0;
    c.setup(*p1, *p2);
    frames(3);
    ASSERT_EQ(phases::current(), "Victory");
    auto &victory = *static_cast<PhaseVictory *>(phases::find("Victory"));
    EnemyPrincess *princess = firstOf<EnemyPrincess>();
    ASSERT_NE(princess, nullptr);
    int t = 0;
    for (; t < 2000 && !victory.endingDone; ++t) frames(1);
    ASSERT_TRUE(victory.endingDone) << "never ends";
    EXPECT_EQ(princess->state, 4) << "frozen after " << t << " ticks";
    EXPECT_EQ(p1->kind, c.p1Walks ? kind::PlayerEndDone : kind::PlayerDead);
    EXPECT_EQ(p2->kind, c.p2Walks ? kind::PlayerEndDone : kind::PlayerDead);
    EXPECT_GT(t, 40) << "the cage alone takes 32 ticks";
  }
}

}  // namespace
