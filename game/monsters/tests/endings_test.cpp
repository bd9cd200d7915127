// The phases that close a stage or the game, over the headless world: the gate of the
// stage end and the walk-out, the stage-8 hand-over, GAME OVER letter by letter with its
// sounds and a repaint that shows the same picture, and the victory with the princess, the
// gate opened in the map and the frozen end.

#include <string>
#include <vector>

#include "game/monsters/guardians.h"
#include "game/monsters/tests/enemies_harness.h"
#include "game/monsters/tests/worldharness.h"
#include "game/tatlas/tatlas.h"
#include "game/x_brindlecap/endphases.h"
#include "game/x_brindlecap/stagephases.h"
#include "qz/cmdcon/queue.h"

namespace worldtest {
namespace {

struct Endings : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    detail::atlasResetForTests();
    const uint32_t px = kWhite;
    for (uint32_t i = 0; i < 512; ++i) addAtlasImageIndexed("tile_", i, std::span(&px, 1), 1, 1);
    for (uint32_t i = 0; i < 100; ++i) addAtlasImageIndexed("spr16x16_", i, std::span(&px, 1), 1, 1);
    phases::resetForTests();
    mark();
  }
  void TearDown() override {
    phases::resetForTests();
    detail::atlasResetForTests();
    WorldTest::TearDown();
  }
  // The console commands queued since the last mark (the queue is not run here).
  size_t queueMark = 0;
  void mark() { queueMark = qz::detail::queueText().size(); }
  std::string queued() const {
    std::string_view q = qz::detail::queueText().substr(queueMark);
    if (!q.empty() && q.front() == '\n') q.remove_prefix(1);
    return std::string(q);
  }
  static qz::KeyEvent press(int32_t key, bool down = true) {
    qz::KeyEvent ev;
    ev.key = key;
    ev.pressed = down;
    return ev;
  }
  // The pictures drawn since the last reset, as "name@x,y".
  std::vector<std::string> pictures(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const DrawCall &c : drawRec.calls)
      if (c.kind == DrawCall::Kind::Picture && c.name.rfind(prefix, 0) == 0)
        out.push_back(c.name + "@" + std::to_string(c.x) + "," + std::to_string(c.y));
    return out;
  }
};

// ---------------------------------------------------------------- the end of a stage

TEST_F(Endings, GateFramesFollowTheCounter) {
  struct Case {
    int counter, before, after;
  };
  const Case cases[] = {{60, -1, -1}, {63, -1, -1}, {64, -1, -1}, {66, -1, 0}, {67, 0, 0},
                        {72, 0, 2},   {75, 2, 2},   {78, 2, 2},   {84, 2, 2}};
  for (const Case &c : cases) EXPECT_EQ(gateFrameFor(c.counter, c.before), c.after) << c.counter;
}

struct GateRun {
  int halfOpenAt = -1, openAt = -1, outAt = -1;
};

GateRun walkOut(PhaseEndStage &phase, RecordingSoundSink &sound, int limit) {
  GateRun r;
  for (int t = 1; t <= limit; ++t) {
    phase.onStep();
    if (phase.gateFrame == 0 && r.halfOpenAt < 0) r.halfOpenAt = phase.gateCounter;
    if (phase.gateFrame == 2 && r.openAt < 0) r.openAt = phase.gateCounter;
    if (phase.allOut && r.outAt < 0) {
      r.outAt = t;
      sound.finished = 1;  // the stage-clear tune ends
    }
    if (phases::switchPending()) break;
  }
  return r;
}

TEST_F(Endings, StageEndOpensTheGateByItselfOrWhenSomeoneNearsIt) {
  struct Case {
    int playerX;
  };
  // From far away the gate opens on its own; from the middle the player nears the top first,
  // the counter jumps to 64 and the frames follow two and eight ticks later.
  for (Case c : {Case{0}, Case{152}}) {
    SCOPED_TRACE(c.playerX);
    loadMap({});
    stagenum = 3;
    ObjectPlayer *p = ObjectPlayer::create(1);
    p->x = c.playerX;
    PhaseEndStage &phase = createPhase<PhaseEndStage>();
    phase.onEnter();
    EXPECT_EQ(p->kind, kind::PlayerWalkOut);
    EXPECT_EQ(phase.gateFrame, -1);
    EXPECT_EQ(soundCount(22), 1);
    EXPECT_EQ(soundRec.calls.front(), soundMusic("powerup", false));
    int jumpedAt = -1, halfOpenAt = -1, openAt = -1;
    int lastCounter = 0;
    for (int t = 1; t < 400 && !phases::switchPending(); ++t) {
      phase.onStep();
      if (phase.gateCounter > lastCounter + 1 && jumpedAt < 0) jumpedAt = t;
      if (phase.gateFrame == 0 && halfOpenAt < 0) halfOpenAt = t;
      if (phase.gateFrame == 2 && openAt < 0) openAt = t;
      lastCounter = phase.gateCounter;
      if (phase.allOut) soundRec.finished = 1;
    }
    EXPECT_EQ(phases::pending(), "StartNextStage");
    EXPECT_EQ(p->kind, kind::PlayerDead);
    if (c.playerX == 152) {
      ASSERT_GT(jumpedAt, 0) << "someone near the gate hurries it";
      EXPECT_LT(jumpedAt, 63);
      EXPECT_EQ(halfOpenAt, jumpedAt + 2);
      EXPECT_EQ(openAt, jumpedAt + 8);
    } else {
      EXPECT_EQ(jumpedAt, -1);
      EXPECT_EQ(halfOpenAt, 66);
      EXPECT_EQ(openAt, 72);
    }
    phases::resetForTests();
  }
}

TEST_F(Endings, GateFramesShowAtTheirCounters) {
  stagenum = 2;
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->x = 0;  // far from the gate: it opens by itself
  PhaseEndStage &phase = createPhase<PhaseEndStage>();
  phase.onEnter();
  const GateRun r = walkOut(phase, soundRec, 400);
  EXPECT_EQ(r.halfOpenAt, 66);
  EXPECT_EQ(r.openAt, 72);
  drawRec.reset();
  phase.onDraw();
  const std::vector<std::string> gate{"tile_93@144,32", "tile_94@160,32"};  // 64 + 27 + 2
  std::vector<std::string> drawn;
  for (const std::string &s : pictures("tile_"))
    if (s.find("@144,32") != std::string::npos || s.find("@160,32") != std::string::npos) drawn.push_back(s);
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(drawn.end() - 2, drawn.end()), gate) << "over the map";
  EXPECT_EQ(getTile(2, 9), 0) << "the end of a stage only draws the gate";
  (void)p;
}

// A player out of the game counts as out at once. When nobody is left in the game (the last
// life lost to a bullet during the walk out) the stage end gives GAME OVER, not the start of a
// stage that nobody plays.
TEST_F(Endings, DeadPlayerCountsAsOutAtOnce) {
  struct Case {
    std::vector<bool> killed;  // IAmKilled of players 1 and 2
    const char *next;
  };
  for (const Case &c : {Case{{true}, "GameOver"}, Case{{true, true}, "GameOver"}, Case{{true, false}, "StartNextStage"}}) {
    SCOPED_TRACE(c.next + std::string(" with ") + std::to_string(c.killed.size()) + " players");
    clearEntities();
    phases::resetForTests();
    soundRec.finished = 0;
    stagenum = 1;
    std::vector<ObjectPlayer *> players;
    for (size_t i = 0; i < c.killed.size(); ++i) players.push_back(ObjectPlayer::create(static_cast<int32_t>(i + 1)));
    PhaseEndStage &phase = createPhase<PhaseEndStage>();
    phase.onEnter();
    for (size_t i = 0; i < c.killed.size(); ++i) {
      if (c.killed[i]) players[i]->IAmKilled = true;
      else players[i]->kind = kind::PlayerDead;  // walked out, waiting at the gate
    }
    phase.onStep();
    EXPECT_TRUE(phase.allOut);
    phase.onStep();
    EXPECT_FALSE(phases::switchPending()) << "waits for the tune";
    soundRec.finished = 1;
    phase.onStep();
    EXPECT_EQ(phases::pending(), c.next);
  }
}

TEST_F(Endings, StageFivePutsRubbleBeforeTheWalkOut) {
  for (int stage : {4, 5}) {
    loadMap({});
    stagenum = stage;
    PhaseEndStage &phase = createPhase<PhaseEndStage>();
    phase.onEnter();
    EXPECT_EQ(getTile(7, 9), stage == 5 ? 0x19 : 0) << stage;
    EXPECT_EQ(getTile(5, 9), stage == 5 ? 0x19 : 0) << stage;
    phases::resetForTests();
  }
}

TEST_F(Endings, LastStageHandsOverToTheVictory) {
  stagenum = 8;
  ObjectPlayer *p = ObjectPlayer::create(1);
  PhaseEndStage &phase = createPhase<PhaseEndStage>();
  phase.gateFrame = 12345;  // whatever an earlier stage left
  phase.onEnter();
  EXPECT_EQ(phases::pending(), "Victory");
  EXPECT_EQ(phase.gateFrame, -1);
  EXPECT_EQ(p->kind, kind::Player) << "nobody walks out";
  EXPECT_TRUE(soundRec.calls.empty()) << "no tune, no sound";
}

// The end of a stage (the victory's too, entered through it) and GAME OVER put the map at
// rest: a quake still running when the play step stopped would hold it shaken.
TEST_F(Endings, TheMapComesToRestWhenPlayStops) {
  for (int stage : {3, 8, 0}) {  // 0: GAME OVER
    SCOPED_TRACE(testing::Message() << "stage " << stage);
    loadMap({});
    stagenum = stage == 0 ? 1 : stage;
    quake = 7;
    shake = -2;
    if (stage == 0) createPhase<PhaseGameOver>().onEnter();
    else createPhase<PhaseEndStage>().onEnter();
    EXPECT_EQ(quake, 0);
    EXPECT_EQ(shake, 0);
    drawRec.reset();
    drawMap(stagenum, 0);
    ASSERT_FALSE(pictures("tile_").empty());
    EXPECT_EQ(pictures("tile_").front().substr(pictures("tile_").front().find('@')), "@0,0");
    phases::resetForTests();
  }
}

TEST_F(Endings, StageEndKeysQueueCommands) {
  PhaseEndStage &phase = createPhase<PhaseEndStage>();
  phase.onKey(press(qz::Key::F1, false));
  phase.onKey(press(qz::Key::Escape));
  phase.onKey(press(qz::Key::Space));
  EXPECT_EQ(queued(), "");
  phase.onKey(press(qz::Key::F1));
  phase.onKey(press(qz::Key::F3));
  phase.onKey(press(qz::Key::F10));
  EXPECT_EQ(queued(), "pause toggle\nsnd_music toggle\nabort_game");
}

// ---------------------------------------------------------------- game over

TEST_F(Endings, GameOverSpellsALetterEveryFiveTicks) {
  PhaseGameOver &phase = createPhase<PhaseGameOver>();
  phase.onEnter();
  EXPECT_EQ(soundRec.calls.front(), soundMusic("gameover", false));
  soundRec.reset();
  std::vector<std::pair<int, int>> letterSounds;  // (tick, x)
  for (int t = 1; t <= 60; ++t) {
    const size_t before = soundRec.calls.size();
    phase.onStep();
    for (size_t i = before; i < soundRec.calls.size(); ++i)
      if (soundRec.calls[i].kind == SoundCall::Kind::Sound && soundRec.calls[i].index == 2)
        letterSounds.emplace_back(t, soundRec.calls[i].x);
    EXPECT_EQ(TimeStop, 40);
  }
  // Sound 2 on the tick before each letter; none for the blank cell.
  const std::vector<std::pair<int, int>> expect{{5, 88},   {10, 104}, {15, 120}, {20, 136},
                                                {30, 168}, {35, 184}, {40, 200}, {45, 216}};
  EXPECT_EQ(letterSounds, expect);
  drawRec.reset();
  phase.onDraw();
  const std::vector<std::string> word{"spr16x16_75@88,84",  "spr16x16_76@104,84", "spr16x16_77@120,84",
                                      "spr16x16_78@136,84", "spr16x16_79@168,84", "spr16x16_80@184,84",
                                      "spr16x16_78@200,84", "spr16x16_81@216,84"};
  EXPECT_EQ(pictures("spr16x16_"), word) << "the whole word and no sparkle";
  EXPECT_FALSE(phases::switchPending()) << "it never leaves by itself";
}

TEST_F(Endings, GameOverSparkleMaterialisesTheNextLetter) {
  PhaseGameOver &phase = createPhase<PhaseGameOver>();
  phase.onEnter();
  struct Case {
    int steps;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {0, {"spr16x16_5@88,84"}},
      {3, {"spr16x16_14@88,84"}},
      {4, {}},  // the sound's tick: nothing materialises
      {5, {"spr16x16_75@88,84", "spr16x16_5@104,84"}},
      {21, {"spr16x16_75@88,84", "spr16x16_76@104,84", "spr16x16_77@120,84", "spr16x16_78@136,84",
            "spr16x16_14@152,84"}},
  };
  int done = 0;
  for (const Case &c : cases) {
    while (done < c.steps) {
      phase.onStep();
      ++done;
    }
    drawRec.reset();
    phase.onDraw();
    EXPECT_EQ(pictures("spr16x16_"), c.drawn) << c.steps;
  }
}

TEST_F(Endings, GameOverRepaintShowsTheSamePicture) {
  stagenum = 1;
  addEntity<EnemyPrincess>(true);
  PhaseGameOver &phase = createPhase<PhaseGameOver>();
  phase.onEnter();
  for (int t = 0; t < 12; ++t) phase.onStep();
  drawRec.reset();
  phase.onDraw();
  const std::vector<DrawCall> first = drawRec.calls;
  EXPECT_FALSE(pictures("tile_").empty()) << "the map is part of every picture";
  drawRec.reset();
  phase.onDraw();
  EXPECT_EQ(drawRec.calls, first);
}

TEST_F(Endings, GameOverFreezesTheEnemies) {
  Dummy *d = add();
  d->onThink = [](Dummy &self) {
    if (TimeStop == 0) ++self.y;  // as an enemy honours the time stop
  };
  PhaseGameOver &phase = createPhase<PhaseGameOver>();
  phase.onEnter();
  const int tick0 = tickCounter;
  for (int t = 0; t < 30; ++t) phase.onStep();
  EXPECT_EQ(d->y, 0);
  EXPECT_EQ(d->thinks, 30);
  EXPECT_EQ(tickCounter, tick0 + 30);
}

TEST_F(Endings, GameOverAndVictoryLeaveOnEscapeOrSpace) {
  PhaseGameOver &over = createPhase<PhaseGameOver>();
  PhaseVictory &victory = createPhase<PhaseVictory>();
  for (GamePhase *phase : {static_cast<GamePhase *>(&over), static_cast<GamePhase *>(&victory)}) {
    SCOPED_TRACE(phase->name());
    mark();
    phase->onKey(press(qz::Key::Escape, false));
    phase->onKey(press(qz::Key::F10));
    EXPECT_EQ(queued(), "") << "releases and F10 do nothing";
    phase->onKey(press(qz::Key::Escape));
    phase->onKey(press(qz::Key::Space));
    phase->onKey(press(qz::Key::F2));
    EXPECT_EQ(queued(), "abort_game\nabort_game\nsnd_sound toggle");
  }
  mark();
  over.onKey(press(qz::Key::F1));
  EXPECT_EQ(queued(), "") << "no pause on the game-over screen";
  victory.onKey(press(qz::Key::F1));
  EXPECT_EQ(queued(), "pause toggle");
}

// ---------------------------------------------------------------- victory

TEST_F(Endings, VictoryClearsTheStageFreesThePrincessAndEnds) {
  loadMap({});
  stagenum = 8;
  scrollPos = 40;
  endOfMap = true;
  ObjectPlayer *p = ObjectPlayer::create(1);
  createGuardian(8);
  for (int i = 0; i < 3; ++i) {
    BaseMovable *e = add(kind::Enemy, 40 + 30 * i, 60);
    e->hitMark = true;
    e->points = 500;
  }
  EnemyPrincess *pr = firstOf<EnemyPrincess>();
  ASSERT_NE(pr, nullptr);
  pr->y = -25;
  PhaseVictory &phase = createPhase<PhaseVictory>();
  phase.onEnter();
  EXPECT_EQ(soundRec.calls.front(), soundMusic("ending", false));
  EXPECT_EQ(score, 0) << "the cleared enemies pay nothing";
  int others = 0;
  forEachEntity([&](BaseMovable &e) { others += e.kind != kind::Explosion && !e.isPlayer() && e.kind != kind::Princess; });
  EXPECT_EQ(others, 0) << "the knight and the enemies are explosions now";
  EXPECT_EQ(scrollPos, 0);
  EXPECT_EQ(getTile(8, 9), 0x19) << "rubble";
  EXPECT_EQ(pr->state, 5);
  EXPECT_EQ(soundCount(22), 1);
  EXPECT_EQ(p->kind, kind::PlayerToPrincess);

  // The princess is near the top, so the gate opens at once, in the live map; the cage, which
  // shares the gate's row, opens over it afterwards.
  int halfAt = -1, openAt = -1;
  int t = 1;
  for (; t < 1000 && !phase.endingDone; ++t) {
    phase.onStep();
    if (getTile(2, 9) == 27 && getTile(2, 10) == 28 && halfAt < 0) halfAt = t;
    if (getTile(2, 9) == 29 && getTile(2, 10) == 30 && openAt < 0) openAt = t;
  }
  ASSERT_TRUE(phase.endingDone) << "after " << t << " ticks";
  EXPECT_EQ(halfAt, 3);
  EXPECT_EQ(openAt, 9);
  for (int row : {2, 3})
    EXPECT_EQ(std::vector<int>({getTile(row, 8), getTile(row, 9), getTile(row, 10)}), std::vector<int>({12, 0x83, 13}));
  EXPECT_EQ(p->kind, kind::PlayerEndDone);
  EXPECT_EQ(pr->state, 4);
  EXPECT_EQ(soundCount(33), 1);
  // Frozen from now on.
  const int ticks = tickCounter, px = p->x, py = p->y;
  for (int i = 0; i < 50; ++i) phase.onStep();
  EXPECT_EQ(tickCounter, ticks);
  EXPECT_EQ(std::vector<int>({p->x, p->y}), std::vector<int>({px, py}));
  EXPECT_FALSE(phases::switchPending());
}

TEST_F(Endings, VictoryWithoutAPrincessEndsWhenThePlayersAreDone) {
  stagenum = 8;
  ObjectPlayer *p = ObjectPlayer::create(1);
  p->IAmKilled = true;
  PhaseVictory &phase = createPhase<PhaseVictory>();
  EXPECT_FALSE(phase.withPrincess(nullptr));
  phase.onEnter();
  EXPECT_EQ(p->kind, kind::PlayerDead);
  phase.onStep();
  EXPECT_TRUE(phase.endingDone);
}

// ---------------------------------------------------------------- the exit

// The exit taken while the "miss" jingle is still flagged: the exit tune's end starts the
// next stage, rather than bringing back the stage tune and freezing the world for its length.
TEST_F(Endings, ExitDuringTheMissJingleLeavesWhenTheExitTuneEnds) {
  stagenum = 3;
  ObjectPlayer::create(1);
  PhaseStagePlaying &play = createPhase<PhaseStagePlaying>();
  play.onEnter();
  play.playMissJingle(1);
  ASSERT_TRUE(play.missJinglePlaying);
  ExitToNextStage = true;
  play.onStep();
  EXPECT_TRUE(play.exitingStage);
  EXPECT_FALSE(play.missJinglePlaying);
  EXPECT_EQ(soundRec.calls.back(), soundMusic("powerup", false));
  soundRec.finished = 1;  // the exit tune ends
  play.onStep();
  EXPECT_EQ(phases::pending(), "StartNextStage");
  EXPECT_NE(soundRec.calls.back(), soundMusic("bgm1", true));
}

}  // namespace
}  // namespace worldtest
