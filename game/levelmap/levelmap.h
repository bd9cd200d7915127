#pragma once
// The stage map module: the eight stage maps and spawn lists of the built-in data, the live
// map of the running stage with a hit count per breakable block, the stage's globals (scroll
// position, tick counter, spawn cursor, time stop, the stage-end and guardian flags), the
// game's two random generators, sound requests by number, the map's cheat requests, and the
// drawing every entity uses (atlas pictures by prefix and index) with the bank loaders that
// put those pictures into the atlas.
//
// Rules: main thread only. The stage data is built in and trusted: a wrong size or a bad
// record ends the program through a fatal check (loadStages, loadMonsterSpawns); a missing
// file throws the file system's exception. Cell access outside the 136 by 20 map reads 0 and
// writes nothing. Drawing goes through the current draw sink and never touches the random
// generators.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qz/prng/pcg32.h"
#include "qz/vfs/vfile.h"

namespace brindle {

constexpr int kMapRows = 136;
constexpr int kMapCols = 20;
constexpr int kMapCells = kMapRows * kMapCols;
constexpr int kStageCount = 8;
constexpr int kTileSize = 16;
constexpr int kScrollStart = 1984;  // the screen shows map rows 124 to 135
constexpr int kTilesPerStage = 64;

struct MonsterSpawn {
  int32_t type = 0;    // 1..17
  uint16_t delay = 1;  // units of 8 ticks before the next record, at least 1
  uint16_t power = 0;
  int32_t groupId = 0;  // vampire formation, 0 for none
  int32_t groupSize = 0;
};

using StageMap = std::array<uint8_t, kMapCells>;

// The stage data as loaded; never changed after loading.
extern std::array<StageMap, kStageCount> stageMaps;
extern std::array<std::vector<MonsterSpawn>, kStageCount> stageSpawns;

// The running stage.
extern StageMap liveMap;
extern StageMap tileStates;  // hits left; bit 0x80 while the cell hides an item
extern std::vector<MonsterSpawn> spawnList;  // the current stage's list, formations marked
extern uint32_t spawnCursor;                 // next record of spawnList
extern int stagenum;                         // 1..8 during a game, 0 before the first stage
extern int scrollPos;                        // map y of the top screen row, 1984 down to 0
extern int tickCounter;
extern int spawnCountdown;  // units of 8 ticks until the next record; 0: take it now
extern int TimeStop;        // units of 8 ticks; above 0 freezes enemies, scrolling, spawning
extern bool endOfMap;
extern bool ExitToNextStage;
extern bool devilSpawned;
extern bool devilDead;
extern int quake;  // ticks of screen shaking left
extern int shake;  // vertical offset of the map drawing

// "predictable_spawn": fixed seeds per stage instead of the run-time seed.
extern bool optFixedSpawn;

// Cheat requests the play loop acts on at its next tick; each stage start clears them.
extern int cheatSetStage;     // "stage"
extern bool cheatToDevil;     // "todevil"
extern bool cheatSpawnGun;    // "sp_gun"
extern bool cheatSpawnPup;    // "sp_pup"
extern bool cheatDevilDead;   // "kill_devil"
extern int32_t cheatSpawnType;   // the "spawn" request, 1..17, 0 none
extern int32_t cheatSpawnPower;

// Registers the map's console entries: "stage", "todevil", "sp_gun", "sp_pup", "kill_devil".
void levelmapStartup();

// ---- Loading ----
// "stages.stg" and "monsters.stg" from the mounted data.
void loadStages();
void loadMonsterSpawns();
// The same over an open file, for tests with small fixtures.
void loadStagesFrom(const qz::VFile &fl);
void loadMonsterSpawnsFrom(const qz::VFile &fl);

// Marks vampire formations (three or more vampires in a row, each after a delay of 1).
void markFormations(std::vector<MonsterSpawn> &list);

// Starts stage n (1..8; anything else is ignored).
void startStage(int n);

// ---- Cells ----
// The map row under screen height v at the current scroll position.
inline int mapRowAt(int v) { return scrollPos / kTileSize + (v + scrollPos % kTileSize) / kTileSize; }
uint8_t getTile(int row, int col);
void setTile(uint8_t value, int row, int col);
uint8_t getTileState(int row, int col);
void setTileState(uint8_t value, int row, int col);
bool isPassableTile(uint8_t t);
bool isBreakableTile(uint8_t t);
// Turns the 3 by 2 cells around a broken block into rubble and plays its sound.
void putRubble(int row, int col);

// ---- Random generators ----
extern qz::Pcg32 rndPlaceGen;  // where constructors put things
extern qz::Pcg32 rndActGen;    // what thinking entities decide
// 0..n-1; n below 2 gives 0 without advancing the generator.
int rndPlace(int n);
int rndAct(int n);
// Both generators from the run-time seed, unless "predictable_spawn" is on.
void seedRandom();

// ---- Sound ----
// Game sound number 0..35 with the source's screen x; other numbers are ignored.
void Sound(int number, int x);

// ---- Drawing ----
void drawSprite(std::string_view prefix, int index, int x, int y);
void drawSpriteOpaque(std::string_view prefix, int index, int x, int y);
// The visible part of the stage's live map at the given scroll position.
void drawMap(int stage, int scroll);

// ---- Banks ----
// Adds every picture of the bank to the atlas as prefix + index from firstIndex; returns the
// next free index. Names ending ".SPR" (any case) carry transparency masks.
int loadSpriteBank(std::string_view prefix, std::string_view fileName, int firstIndex);
// "BACK1.SMB" then "BACK2.SMB" as "tile_" 0 to 511, 64 per stage.
void loadTiles();

}  // namespace brindle
