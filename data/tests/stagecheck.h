// The stage checker: reads the compiled "stages.stg" and "monsters.stg" and proves each stage
// can be played to its end, without any of the game's code. It carries its own copy of the few
// rules it needs (how the player moves and is pushed by the scrolling map, which tiles stop it,
// how the spawner counts), written from the game's rules rather than shared with the game, so a
// fault in either shows up as a disagreement instead of being repeated in both.
//
// Every check returns a list of failures, each naming the stage and, where it has one, the row
// and column; an empty list is a pass. `findPath` also returns the moves it found, so the path
// can be written out as a key script and played in the real game. Nothing here throws except
// `loadStageFiles` on a missing or malformed file (std::runtime_error with the file's name).
// Single-threaded; plain values throughout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stagecheck {

constexpr int kRows = 136;
constexpr int kCols = 20;
constexpr int kCells = kRows * kCols;

using Map = std::array<uint8_t, kCells>;

struct Spawn {
  int type = 0;
  int delay = 0;
  int power = 0;
};

struct StageFiles {
  std::array<Map, 8> maps{};
  std::array<std::vector<Spawn>, 8> spawns;
};

StageFiles loadStageFiles(const std::string& stagesFile, const std::string& monstersFile);

// One tick's held direction: none, or one of the four arrows.
enum class Move : uint8_t { None, Left, Right, Up, Down };

struct PathResult {
  std::vector<std::string> failures;
  std::vector<Move> moves;  // one per play tick, from the stage's first tick
  int endX = 0, endY = 0;   // where the player stands after the last move
};

// Sweeps the scroll from its start to the map's top with the player's collision rule. `map`
// may differ from the stage's own (the rubble re-checks of stage 8 pass a changed copy).
PathResult findPath(int stage, const Map& map);

// Plays moves from the start and returns where the player stands after each tick, until it
// dies. `asInTheGame` walks over the hidden extra life and exit as the game does before they
// are shot, instead of treating them as solid and keeping away from them.
std::vector<std::pair<int, int>> replay(int stage, const Map& map, const std::vector<Move>& moves, bool asInTheGame);

std::vector<std::string> checkCodes(int stage, const Map& map);
std::vector<std::string> checkStart(int stage, const Map& map);
std::vector<std::string> checkGateAndCage(int stage, const Map& map);
std::vector<std::string> checkRubbleClearOfTheEnd(int stage, const Map& map);
// Stage 5: every cell the guardian can be drawn over once the map has stopped is open water
// (the gate excepted).
std::vector<std::string> checkStageFive(const Map& map);
std::vector<std::string> checkStageSix(const Map& map);
std::vector<std::string> checkStageEight(const Map& map);
// Breaks each block of stage 8 in turn (its rubble leaves three solid cells there) and looks for
// a way through again wherever the rubble touches the path found on the whole map.
std::vector<std::string> checkStageEightRubble(const Map& map, const PathResult& path);
std::vector<std::string> checkSpawns(int stage, const std::vector<Spawn>& spawns);
// Across the game: every spawn kind is used somewhere.
std::vector<std::string> checkEveryKindUsed(const StageFiles& files);

// The moves as a key script for brindlesim: "TICK down KEY" / "TICK up KEY", tick 0 being the
// stage's first play tick, every key released at the end. A key released before a tick still
// counts in that tick, so each release is written on the last tick its move needs.
std::string keyScript(const std::vector<Move>& moves);

}  // namespace stagecheck
