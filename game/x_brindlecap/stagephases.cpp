/*
 * Carries a running game through its stages, with the phases sharing the map and entity globals
 * (stagenum, scrollPos, tickCounter, paused). The stage start raises stagenum on entry and builds
 * the stage on leaving, so play finds a finished world. Each play step scrolls, updates the world
 * and then checks for an ending; whatever it decides is only a request that takes effect at the
 * next applyPending. Pausing leaves the world globals alone, which lets play resume where it
 * stopped.
 */
#include "game/x_brindlecap/stagephases.h"

#include <algorithm>
#include <cstdio>

#include "game/keyactions/keyactions.h"
#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/monsters/spawnkinds.h"
#include "game/sinks/draw.h"
#include "game/sinks/sound.h"
#include "game/x_brindlecap/hud.h"
#include "game/x_brindlecap/playloop.h"
#include "qz/cmdcon/cmdcon.h"

namespace brindle {

const char *stageTune(int stage) { return stage % 2 != 0 ? "bgm1" : "bgm2"; }

// A player whose last life went in the tick the stage ends is out only at its next think; the
// stage change must not wait for it, or the next stage is played with no lives.
void requestNextStage(int back) {
  if (allPlayersOut()) {
    phases::request("GameOver");
    return;
  }
  // The stage start's onEnter adds the one that makes this the next stage, so stagenum is one
  // short until then.
  stagenum -= back;
  phases::request("StartNextStage");
}

// ---- Stage start ----

void PhaseStartNextStage::onEnter() {
  stopEffect();
  // Clamping covers both ends: going back from stage 1 gives -1, then 0, and lands on 1 again,
  // while going on from the last stage repeats it.
  stagenum = std::clamp(stagenum + 1, 1, kStageCount);
  // A flag left set would send play into the pause on its first step.
  paused = false;
  // Stage 1 has no waiting screen, but it still passes through onLeave, which does the set-up.
  if (stagenum == 1) phases::request("StagePlaying");
  else playTune("start", false);
}

void PhaseStartNextStage::onLeave() {
  // A stage warp re-enters this phase; the stage is set up only when it is really left.
  if (phases::reentering()) return;
  startStage(stagenum);
  keepOnlyPlayers();
  forEachPlayer([](ObjectPlayer &p) { p.respawn(); });
  playTune(stageTune(stagenum), true);
  resetKeys();
}

void PhaseStartNextStage::onKey(const qz::KeyEvent &ev) {
  if (!ev.pressed) return;
  switch (ev.key) {
    case qz::Key::Space: phases::request("StagePlaying"); break;
    case qz::Key::F2: qz::concmd("snd_sound toggle"); break;
    case qz::Key::F3: qz::concmd("snd_music toggle"); break;
    case qz::Key::F10: qz::concmd("abort_game"); break;
    default: break;
  }
}

void PhaseStartNextStage::onDraw() {
  if (DrawSink *sink = drawSink()) sink->clear();
  char buf[128];
  std::snprintf(buf, sizeof buf, "PREPARE FOR STAGE %d", stagenum);
  drawStageText(kCentre, 88, buf);
  drawStageText(kCentre, 104, "press SPACE to play");
}

// ---- Play ----

void PhaseStagePlaying::onEnter() {
  resetKeys();
  // Coming back from a pause keeps both flags, so a jingle or an exit under way carries on; after
  // any other phase they start clear.
  if (phases::previous() != "Paused") {
    missJinglePlaying = false;
    exitingStage = false;
  }
  missJingleHook = [this](int player) { playMissJingle(player); };
}

void PhaseStagePlaying::onLeave() { missJingleHook = nullptr; }

void PhaseStagePlaying::playMissJingle(int) {
  // A second player lost during the jingle does not start it over.
  if (missJinglePlaying) return;
  missJinglePlaying = true;
  playTune("miss", false);
}

void PhaseStagePlaying::resumeStageMusic() {
  missJinglePlaying = false;
  playTune(stageTune(stagenum), true);
}

void PhaseStagePlaying::onKey(const qz::KeyEvent &ev) {
  if (ev.pressed) {
    switch (ev.key) {
      case qz::Key::F1: qz::concmd("pause toggle"); return;
      case qz::Key::F2: qz::concmd("snd_sound toggle"); return;
      case qz::Key::F3: qz::concmd("snd_music toggle"); return;
      case qz::Key::F10: qz::concmd("abort_game"); return;
      default: break;
    }
  }
  // Releases arrive here too, even those of the function keys, since the switch above takes
  // presses only.
  keyEvent(ev);
}

void PhaseStagePlaying::scrollMap() {
  if (cheatToDevil) {
    cheatToDevil = false;
    // Putting the cursor at the end of the list drops the spawns of the skipped stretch. The jump
    // is refused near the end of the map, where it could move the scroll backwards.
    if (!devilSpawned && scrollPos / kTileSize > 6) {
      spawnCursor = static_cast<uint32_t>(spawnList.size());
      scrollPos = 96;
    }
  }
  // The map moves one pixel every other tick. tickCounter advances later in the step, in
  // updateWorldTick, so this tests the value left by the previous tick.
  if (scrollPos > 0 && (tickCounter & 1) != 0) {
    --scrollPos;
    forEachPlayer([](ObjectPlayer &p) { p.onScroll(); });
    if (scrollPos <= 0) {
      scrollPos = 0;
      endOfMap = true;
    }
    if (scrollPos / kTileSize < 5 && !devilSpawned) spawnDevil();
  }
}

void PhaseStagePlaying::updateWorldTick() {
  updateEntities();
  updateSpawns();
  ++tickCounter;
  // One unit lasts 8 ticks, though the first may be shorter because tickCounter runs freely.
  // Counting down from 3 plays 28 at 2, 29 at 1 and 27 at 0.
  if (TimeStop > 0 && tickCounter % 8 == 0) {
    --TimeStop;
    if (TimeStop > 0) Sound(28 + TimeStop % 2, 100);
    else Sound(27, 100);
  }
  if (quake > 0) {
    // The offsets alternate between 2 and -2, so they cancel only over an even number of ticks.
    shake += tickCounter % 2 == 0 ? 2 : -2;
    --quake;
  }
}

// The end-of-tick checks of a play tick: lost, guardian cheat, won, exit. True when the step ends here.
bool PhaseStagePlaying::stageOver() {
  // The loss is checked first: if the last player falls in the tick that would win the stage, the
  // game is over.
  if (allPlayersKilled()) {
    phases::request("GameOver");
    return true;
  }
  if (cheatDevilDead) {
    cheatDevilDead = false;
    if (devilSpawned && !devilDead) killGuardians();
  }
  if (devilDead && endOfMap) {
    bool enemiesLeft = false;
    // Only stage 8 also waits until no enemy is left; until then this check repeats every tick.
    if (stagenum == 8) forEachEntity([&](BaseMovable &e) { enemiesLeft |= e.kind == kind::Enemy; });
    if (!enemiesLeft) {
      phases::request("EndStage");
      return true;
    }
  }
  if (ExitToNextStage) {
    // Cleared even when the exit is not taken, so a request on stage 8 or during an exit is
    // dropped rather than kept for later.
    ExitToNextStage = false;
    if (stagenum != 8 && !exitingStage) {
      exitingStage = true;
      // The exit tune replaces a "miss" jingle still flagged; left set, its end would restart
      // the stage tune and freeze the world for a whole pass of it.
      missJinglePlaying = false;
      playTune("powerup", false);
      return true;
    }
  }
  // The world stands still during the exit, so the end of the tune is what moves the game on.
  if (exitingStage && tuneEnds() > 0) {
    exitingStage = false;
    stopTune();
    requestNextStage();
  }
  return false;
}

void PhaseStagePlaying::onStep() {
  if (paused) {
    phases::request("Paused");
    keyFrameEnd();
    return;
  }
  if (missJinglePlaying && tuneEnds() > 0) resumeStageMusic();
  // Stopped time holds the map only. updateWorldTick must still run, because it counts TimeStop
  // down; an exit halts both.
  if (TimeStop == 0 && !exitingStage) scrollMap();
  if (!exitingStage) updateWorldTick();
  stageOver();
  keyFrameEnd();
}

void PhaseStagePlaying::onDraw() {
  drawMap(stagenum, scrollPos);
  drawEntities();
  drawHud();
  forEachPlayerIndexed([](ObjectPlayer &p, int n) { drawPowerTimers(p, n); });
  drawTimeStop();
}

// ---- Pause ----

void PhasePause::onEnter() {
  pauseTune(true);
  resetKeys();
  // The pause stays silent for 100 steps, 5 seconds at 20 frames per second, before its sounds
  // begin.
  pauseSoundDelay = 100;
  pauseSoundPhase = 0;
  poseCounter = 0;
}

void PhasePause::onLeave() {
  pauseTune(false);
  stopEffect();
}

void PhasePause::onKey(const qz::KeyEvent &ev) {
  if (!ev.pressed) return;
  switch (ev.key) {
    case qz::Key::Escape:
    case qz::Key::F1: qz::concmd("pause toggle"); break;
    case qz::Key::F2: qz::concmd("snd_sound toggle"); break;
    case qz::Key::F3: qz::concmd("snd_music toggle"); break;
    default: break;
  }
}

void PhasePause::onStep() {
  // Resuming goes through the variable, so the keys and the console command take the same path.
  if (!paused) {
    phases::request("StagePlaying");
    return;
  }
  if (pauseSoundDelay > 0) {
    --pauseSoundDelay;
  } else {
    if (pauseSoundPhase == 0) Sound(34, 160);
    else if (pauseSoundPhase == 31) Sound(35, 160);
    // The mask wraps 63 to 0, giving a cycle of 64 steps with sound 34 at its start and 35 at step
    // 31.
    pauseSoundPhase = (pauseSoundPhase + 1) & 63;
  }
  ++poseCounter;
}

void PhasePause::onDraw() {
  // Entities are not drawn here, so enemies vanish during the pause and the players appear only in
  // their pose.
  drawMap(stagenum, scrollPos);
  drawHud();
  forEachPlayer([this](ObjectPlayer &p) { drawPlayerPose(p); });
}

void PhasePause::drawPlayerPose(const ObjectPlayer &player) {
  if (player.kind == kind::PlayerDead) return;
  int f = 30;
  if (pauseSoundDelay <= 0) {
    // poseCounter has also run through the delay and stands at 100 when it ends; 100 % 32 is 4,
    // still picture 30, so the animation starts without a jump.
    const int c = poseCounter % 32;
    f = c <= 4 ? 30 : c <= 9 ? 23 : c <= 15 ? 22 : c <= 20 ? 21 : c <= 26 ? 22 : 23;
  }
  const int x = player.x, y = player.y;
  // Six 16 by 16 cells, two across and three down, make up the figure; only the top left one
  // changes.
  drawSprite("spr16x16_", f, x - 8, y - 16);
  drawSprite("spr16x16_", 31, x + 8, y - 16);
  drawSprite("spr16x16_", 0, x - 8, y);
  drawSprite("spr16x16_", 1, x + 8, y);
  drawSprite("spr16x16_", 2, x - 8, y + 16);
  drawSprite("spr16x16_", 3, x + 8, y + 16);
}

}  // namespace brindle
