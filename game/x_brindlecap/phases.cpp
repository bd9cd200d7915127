/*
 * Creates the phase objects, then registers the console entries that steer them; the commands ask
 * the selector for a switch and leave making it to applyPending.
 */
#include "game/x_brindlecap/phases.h"

#include "game/levelmap/levelmap.h"
#include "game/x_brindlecap/endphases.h"
#include "game/x_brindlecap/phase.h"
#include "game/x_brindlecap/stagephases.h"
#include "game/x_brindlecap/title.h"
#include "qz/cmdcon/cmdcon.h"

namespace brindle {

namespace {

// The commands that only act during play.
void whilePlaying(void (*action)()) {
  if (phases::current() == "StagePlaying") action();
}

}  // namespace

void createPhases() {
  createPhase<PhaseTitle>();
  createPhase<PhaseGameStart>();
  createPhase<PhaseStartNextStage>();
  createPhase<PhaseStagePlaying>();
  createPhase<PhaseEndStage>();
  createPhase<PhaseVictory>();
  createPhase<PhaseGameOver>();
  createPhase<PhasePause>();

  // This sets only the flag. Play and pause poll it in their steps and request the switch
  // themselves.
  qz::conRegVar(paused, "pause", "pause game");
  qz::conRegFunc([] { phases::request("Title"); }, "abort_game", "abort current game and return to title");
  qz::conRegFunc([] { whilePlaying([] { phases::request("GameOver"); }); }, "game_over",
                 "run \"game over\" sequence");
  qz::conRegFunc([] { whilePlaying([] { requestNextStage(); }); }, "stage_next", "go to next stage");
  // Entering the stage start counts one up, hence two back: from stage 5 to 3, then 4.
  qz::conRegFunc([] { whilePlaying([] { requestNextStage(2); }); }, "stage_prev", "go to previous stage");
}

}  // namespace brindle
