#pragma once
// The phases that close a stage or the game: the end of a stage ("EndStage"), game over
// ("GameOver") and victory ("Victory").
//
// Rules: main thread only; created once by the phase machine's createPhases.

#include "game/x_brindlecap/phase.h"

namespace brindle {

class PhaseEndStage : public GamePhase {
public:
  PhaseEndStage() : GamePhase("EndStage") {}
  void onDraw() override;
};

class PhaseGameOver : public GamePhase {
public:
  PhaseGameOver() : GamePhase("GameOver") {}
  void onDraw() override;
};

class PhaseVictory : public GamePhase {
public:
  PhaseVictory() : GamePhase("Victory") {}
  void onDraw() override;
};

}  // namespace brindle
