#pragma once
// Creating the eight phases of the game and the console entries that drive them ("pause",
// "abort_game", "game_over", "stage_next", "stage_prev").
//
// Rules: main thread only; createPhases runs once, at the window's first show, before the
// atlas is uploaded (the title's setup adds its pictures).

namespace brindle {

void createPhases();

}  // namespace brindle
