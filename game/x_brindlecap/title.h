#pragma once
// The title screen ("Title") and the game start ("GameStart"). The title shows the title
// picture with two sparkles that run over it and two highlights that blink, the sound and music
// switches and the start prompt; Space plays the start tune and the game starts when it ends
// or at a second Space. Ten game keys in a row (up, up, down, down, left, right, left, right,
// fire, fire) grant 30 lives for the rest of the run. The game start resets the game and hands
// over to the stage start at once.
//
// Rules: main thread only. The title keeps its own random generator: nothing here draws from
// the game's two. Its setup reads "title.png" into the atlas and must run before the atlas is
// uploaded; a missing or damaged picture throws, one over 32 MiB ends the program.

#include <array>
#include <cstdint>

#include "game/keyactions/keyactions.h"
#include "game/x_brindlecap/phase.h"
#include "qz/prng/pcg32.h"

namespace brindle {

struct AtlasItem;

constexpr std::array<ActionKey, 10> titleSequence = {ActionKey::Up,    ActionKey::Up,   ActionKey::Down,
                                                     ActionKey::Down,  ActionKey::Left, ActionKey::Right,
                                                     ActionKey::Left,  ActionKey::Right, ActionKey::Fire,
                                                     ActionKey::Fire};

constexpr uint32_t kTitleGrey = 0xFF808080u;

class PhaseTitle : public GamePhase {
public:
  PhaseTitle() : GamePhase("Title") {}
  void setup() override;
  void onEnter() override;
  void onKey(const qz::KeyEvent &ev) override;
  void onStep() override;
  void onDraw() override;

  void updateBlinkTimers();
  void animateSparkles();
  void eraseSparkles();
  void plotSparkle(int i, int frame, int x, int y);
  void plotPixel(int i, int n, int x, int y);

  struct SavedPixel {
    int x = -666, y = 0;
    uint32_t colour = 0;
  };

  uint32_t seqIndex = 0;
  bool startRequested = false;
  qz::Pcg32 titleRng;
  std::array<int, 2> blinkTimer{};
  std::array<int, 2> sparkX{}, sparkY{}, sparkDX{}, sparkDY{};
  uint32_t bgColour = 0;
  std::array<SavedPixel, 10> savedPixels{};

private:
  AtlasItem *picture() const;
};

// The state of a new game: score 0, no entities (the stage start creates player 1 with the
// starting lives), stage counter 0 and the stage globals cleared.
void resetGame();

class PhaseGameStart : public GamePhase {
public:
  PhaseGameStart() : GamePhase("GameStart") {}
  void onEnter() override;
  // Black: the switch to the stage start is already pending whenever this phase could draw.
  void onDraw() override;
};


}  // namespace brindle
