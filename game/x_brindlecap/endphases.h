#pragma once
// The phases that close a stage or the game. The end of a stage ("EndStage") plays the
// stage-clear tune while the players walk out through the gate at the top of the map, then
// starts the next stage; after the last stage it hands over to the victory. Game over
// ("GameOver") freezes the enemies and spells GAME OVER letter by letter. The victory
// ("Victory") turns every enemy left into an explosion, frees the princess, walks the players
// to her and opens the gate. Game over and victory end only on Escape or Space, which go back
// to the title.
//
// Rules: main thread only; created once by createPhases. Each phase draws its whole screen in
// its draw step, so a repaint without a step shows the same picture. Keys queue console
// commands; nothing here goes to the game keys.

#include <array>
#include <functional>

#include "game/x_brindlecap/phase.h"

namespace brindle {

class EnemyPrincess;

// The letter cells of the game-over word ("spr16x16_" pictures, 0 for an empty cell) and the
// frames of a letter materialising.
constexpr std::array<int, 10> gameOverLetters{0, 75, 76, 77, 78, 0, 79, 80, 78, 81};
constexpr std::array<int, 4> letterSparkle{5, 14, 15, 14};

// The gate picture for a gate counter: -1 while closed, 0 half open, 2 open; `current` is
// kept between the counter values that change it.
int gateFrameFor(int gateCounter, int current);

class PhaseEndStage : public GamePhase {
public:
  PhaseEndStage() : GamePhase("EndStage") {}
  void onEnter() override;
  void onKey(const qz::KeyEvent &ev) override;
  void onStep() override;
  void onDraw() override;

  int gateCounter = 0;
  int gateFrame = -1;  // -1 while no gate picture is shown, else 0 or 2
  bool allOut = false;
};

class PhaseGameOver : public GamePhase {
public:
  PhaseGameOver() : GamePhase("GameOver") {}
  void onEnter() override;
  void onKey(const qz::KeyEvent &ev) override;
  void onStep() override;
  void onDraw() override;

  int letterCounter = 0;  // ticks since entering
};

class PhaseVictory : public GamePhase {
public:
  PhaseVictory() : GamePhase("Victory") {}
  void onEnter() override;
  void onKey(const qz::KeyEvent &ev) override;
  void onStep() override;
  void onDraw() override;
  // Calls `fn` (when set) with the first princess in the world; false when there is none.
  bool withPrincess(const std::function<void(EnemyPrincess &)> &fn);

  int endingDone = 0;  // the ending is complete and the scene frozen
  int gateCounter = 0;
};

}  // namespace brindle
