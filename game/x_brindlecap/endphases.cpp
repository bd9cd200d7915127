#include "game/x_brindlecap/endphases.h"

#include <algorithm>

#include "game/levelmap/levelmap.h"
#include "game/monsters/guardians.h"
#include "game/monsters/monsters.h"
#include "game/sinks/sound.h"
#include "game/x_brindlecap/hud.h"
#include "game/x_brindlecap/playloop.h"
#include "game/x_brindlecap/stagephases.h"
#include "qz/cmdcon/cmdcon.h"

namespace brindle {

namespace {

// The top rows of the map, where the gate is.
constexpr int kGateRow = 2;
constexpr int kGateColumn = 9;
constexpr int kNearGateY = 60;

void drawStage() {
  drawMap(stagenum, scrollPos);
  drawEntities();
  drawHud();
}

// Escape or Space back to the title; the sound switches. F1 only where the phase offers it.
void endScreenKey(const qz::KeyEvent &ev, bool withPause) {
  if (!ev.pressed) return;
  switch (ev.key) {
  case qz::Key::Escape:
  case qz::Key::Space: qz::concmd("abort_game"); break;
  case qz::Key::F1:
    if (withPause) qz::concmd("pause toggle");
    break;
  case qz::Key::F2: qz::concmd("snd_sound toggle"); break;
  case qz::Key::F3: qz::concmd("snd_music toggle"); break;
  default: break;
  }
}

// As soon as something nears the top of the screen the gate starts to open; otherwise it
// opens by itself after about three seconds.
void hurryGate(int &gateCounter, bool skipRemoved) {
  if (gateCounter >= 63) return;
  bool near = false;
  forEachEntity([&](BaseMovable &e) {
    if (!(skipRemoved && e.removeMark) && e.y < kNearGateY) near = true;
  });
  if (near) gateCounter = 64;
}

// Only the play step counts a quake down. A stage that ends, or a game that is lost, while the
// map shakes would hold the map two pixels off for the whole screen, out of line with the gate
// drawn over it: the map comes to rest.
void settleMap() {
  quake = 0;
  shake = 0;
}

}  // namespace

int gateFrameFor(int gateCounter, int current) {
  if (gateCounter > 63 && gateCounter < 76 && gateCounter % 6 == 0) return ((gateCounter - 60) / 6) & 2;
  return current;
}

// ---------------------------------------------------------------- end of a stage

void PhaseEndStage::onEnter() {
  settleMap();
  gateCounter = 0;
  gateFrame = -1;
  allOut = false;
  if (stagenum == 8) {
    phases::request(allPlayersOut() ? "GameOver" : "Victory");
    return;
  }
  playTune("powerup", false);
  stopEffect();
  // A player whose last life went in the stage's last tick is out; it does not walk out.
  forEachPlayer([](ObjectPlayer &p) {
    if (!p.outOfLives()) p.kind = kind::PlayerWalkOut;
  });
  if (stagenum == 5) {
    putRubble(7, 9);
    putRubble(5, 9);
  }
  Sound(22, 160);
}

void PhaseEndStage::onKey(const qz::KeyEvent &ev) {
  if (!ev.pressed) return;
  switch (ev.key) {
  case qz::Key::F1: qz::concmd("pause toggle"); break;
  case qz::Key::F2: qz::concmd("snd_sound toggle"); break;
  case qz::Key::F3: qz::concmd("snd_music toggle"); break;
  case qz::Key::F10: qz::concmd("abort_game"); break;
  default: break;
  }
}

void PhaseEndStage::onStep() {
  updateEntities();
  if (allOut) {
    // A bullet still in flight can take the last life during the walk out; the next stage
    // would then start with nobody in it and end at its first step, after its start screen.
    if (tuneEnds() > 0) requestNextStage();
    return;
  }
  gateCounter += 1;
  hurryGate(gateCounter, true);
  gateFrame = gateFrameFor(gateCounter, gateFrame);
  bool someoneLeft = false;
  forEachPlayer([&](ObjectPlayer &p) {
    if (p.kind != kind::PlayerDead && !p.IAmKilled) someoneLeft = true;
  });
  allOut = !someoneLeft;
}

void PhaseEndStage::onDraw() {
  drawMap(stagenum, scrollPos);
  if (gateFrame >= 0) {
    // Drawn over the map only; the map itself keeps its closed gate.
    const int base = (stagenum - 1) * kTilesPerStage;
    drawSprite("tile_", base + 27 + gateFrame, kGateColumn * 16, kGateRow * 16);
    drawSprite("tile_", base + 28 + gateFrame, (kGateColumn + 1) * 16, kGateRow * 16);
  }
  drawEntities();
  drawHud();
}

// ---------------------------------------------------------------- game over

void PhaseGameOver::onEnter() {
  settleMap();
  letterCounter = 0;
  playTune("gameover", false);
}

void PhaseGameOver::onKey(const qz::KeyEvent &ev) { endScreenKey(ev, false); }

void PhaseGameOver::onStep() {
  TimeStop = 40;  // the enemies stay frozen while the screen is shown
  updateEntities();
  tickCounter += 1;
  const int cell = letterCounter / 5;
  if (letterCounter < 45 && letterCounter % 5 == 4 && cell != 4) Sound(2, cell * 16 + 88);
  letterCounter += 1;
}

void PhaseGameOver::onDraw() {
  drawStage();
  const int n = std::min(letterCounter / 5, 9);
  for (int i = 0; i <= n; ++i)
    if (gameOverLetters[static_cast<size_t>(i)] != 0)
      drawSprite("spr16x16_", gameOverLetters[static_cast<size_t>(i)], 72 + 16 * i, 84);
  if (letterCounter < 45 && letterCounter % 5 != 4)
    drawSprite("spr16x16_", letterSparkle[static_cast<size_t>(letterCounter % 5)], 88 + 16 * (letterCounter / 5), 84);
}

// ---------------------------------------------------------------- victory

bool PhaseVictory::withPrincess(const std::function<void(EnemyPrincess &)> &fn) {
  auto *found = dynamic_cast<EnemyPrincess *>(findFirstOfKind(kind::Princess));
  if (!found) return false;
  if (fn) fn(*found);
  return true;
}

void PhaseVictory::onEnter() {
  playTune("ending", false);
  endingDone = 0;
  gateCounter = 0;
  forEachPlayer([](ObjectPlayer &p) { p.kind = p.outOfLives() ? kind::PlayerDead : kind::PlayerToPrincess; });
  // Whatever is left turns into explosions without scoring.
  replaceWithExplosions(
      [](const BaseMovable &e) { return e.kind != kind::Princess && e.kind != kind::Explosion && !e.isPlayer(); },
      false);
  scrollPos = 0;
  putRubble(8, 9);
  withPrincess([](EnemyPrincess &p) {
    p.state = 5;  // the cage opens
    Sound(22, 160);
  });
}

void PhaseVictory::onKey(const qz::KeyEvent &ev) { endScreenKey(ev, true); }

void PhaseVictory::onStep() {
  if (endingDone) return;
  forEachPlayer([](ObjectPlayer &p) {
    if (!p.outOfLives() && p.kind != kind::PlayerBesidePrincess && p.kind != kind::PlayerEndDone)
      p.kind = kind::PlayerToPrincess;
  });
  tickCounter += 1;
  updateEntities();
  hurryGate(gateCounter, false);
  // Unlike the end of a stage, the gate opens in the live map and stays open.
  if (const int g = gateFrameFor(gateCounter, -1); g >= 0) {
    setTile(static_cast<uint8_t>(27 + g), kGateRow, kGateColumn);
    setTile(static_cast<uint8_t>(28 + g), kGateRow, kGateColumn + 1);
  }
  gateCounter += 1;
  bool playersDone = true;
  forEachPlayer([&](ObjectPlayer &p) {
    if (p.kind != kind::PlayerEndDone && p.kind != kind::PlayerDead) playersDone = false;
  });
  bool princessDone = true;
  withPrincess([&](EnemyPrincess &p) { princessDone = p.state == 4; });
  if (playersDone && princessDone) endingDone = 1;
}

void PhaseVictory::onDraw() { drawStage(); }

}  // namespace brindle
