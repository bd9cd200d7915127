#pragma once
// The phases of a running game: the stage start ("StartNextStage") counts the stage up and,
// from stage 2 on, shows "PREPARE FOR STAGE n" until Space; leaving it sets the stage up. The
// play phase ("StagePlaying") scrolls the map, steps the entities and the spawner, and decides
// when the stage is won, lost or left through the exit. The pause ("Paused") freezes the game
// and shows the players in an animated pose.
//
// Rules: main thread only. The play step's order decides which counters run while time is
// stopped and when the guardian appears; every path out of it ends the game keys' tick last.

#include "game/x_brindlecap/phase.h"

namespace brindle {

class ObjectPlayer;

class PhaseStartNextStage : public GamePhase {
public:
  PhaseStartNextStage() : GamePhase("StartNextStage") {}
  void onEnter() override;
  void onLeave() override;
  void onKey(const qz::KeyEvent &ev) override;
  void onDraw() override;
};

class PhaseStagePlaying : public GamePhase {
public:
  PhaseStagePlaying() : GamePhase("StagePlaying") {}
  void onEnter() override;
  void onLeave() override;
  void onKey(const qz::KeyEvent &ev) override;
  void onStep() override;
  void onDraw() override;

  void playMissJingle(int player);
  void resumeStageMusic();

  bool missJinglePlaying = false;
  bool exitingStage = false;

private:
  void scrollMap();
  void updateWorldTick();
  bool stageOver();
};

class PhasePause : public GamePhase {
public:
  PhasePause() : GamePhase("Paused") {}
  void onEnter() override;
  void onLeave() override;
  void onKey(const qz::KeyEvent &ev) override;
  void onStep() override;
  void onDraw() override;
  void drawPlayerPose(const ObjectPlayer &player);

  int pauseSoundDelay = 0;
  int pauseSoundPhase = 0;
  int poseCounter = 0;
};

// The looping tune of a stage: "bgm1" on odd stages, "bgm2" on even ones.
const char *stageTune(int stage);

// Goes on to the stage `back` stages before the next one (0: the next stage itself); with
// nobody left in the game, to GAME OVER instead and the stage stays.
void requestNextStage(int back = 0);

}  // namespace brindle
