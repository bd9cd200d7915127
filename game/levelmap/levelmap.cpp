/*
 * Keeps the loaded stage data apart from the stage being played: the loaders fill stageMaps and
 * stageSpawns, and startStage copies one of each into liveMap and spawnList, which play may then
 * change. For every cell tileStates holds a byte that goes with the code in liveMap, and drawMap
 * needs both to choose a picture. The loaders must therefore run before startStage, and loadTiles
 * before drawMap can find its pictures. Sounds and pictures go to whichever sink is current and
 * are dropped when there is none.
 */
#include "game/levelmap/levelmap.h"

#include "game/sinks/draw.h"
#include "game/sinks/sound.h"
#include "game/tatlas/tatlas.h"
#include "game/zvornspr/zvornspr.h"
#include "qz/cmdcon/conformat.h"
#include "qz/cmdcon/convar.h"
#include "qz/cmdcon/registry.h"
#include "qz/common/fatal.h"
#include "qz/prng/seeder.h"
#include "qz/strex/strex.h"
#include "qz/vfs/io.h"

namespace brindle {

std::array<StageMap, kStageCount> stageMaps{};
std::array<std::vector<MonsterSpawn>, kStageCount> stageSpawns;

StageMap liveMap{};
StageMap tileStates{};
std::vector<MonsterSpawn> spawnList;
uint32_t spawnCursor = 0;
int stagenum = 0;
int scrollPos = kScrollStart;
int tickCounter = 1;
int spawnCountdown = 0;
int TimeStop = 0;
bool endOfMap = false;
bool ExitToNextStage = false;
bool devilSpawned = false;
bool devilDead = false;
int quake = 0;
int shake = 0;

bool optFixedSpawn = false;

int cheatSetStage = 0;
bool cheatToDevil = false;
bool cheatSpawnGun = false;
bool cheatSpawnPup = false;
bool cheatDevilDead = false;
int32_t cheatSpawnType = 0;
int32_t cheatSpawnPower = 0;

qz::Pcg32 rndPlaceGen;
qz::Pcg32 rndActGen;

// The commands only raise a flag and change nothing in the stage themselves, so they can be
// entered at any moment.
void levelmapStartup() {
  qz::conRegVar(cheatSetStage, "stage", "set current stage");
  qz::conRegFunc([] { cheatToDevil = true; }, "todevil", "teleport to devil");
  qz::conRegFunc([] { cheatSpawnGun = true; }, "sp_gun", "spawn weapon powerup");
  qz::conRegFunc([] { cheatSpawnPup = true; }, "sp_pup", "spawn protection powerup");
  qz::conRegFunc([] { cheatDevilDead = true; }, "kill_devil", "immediately kill the devil");
}

// ---- Loading ----

namespace {

// Catches bytes left over after the last expected record, which the reads alone would not notice.
void requireWholeFileRead(const qz::VFile &fl) {
  QZ_ASSERT(fl.tell() == fl.size(), "(fl.tell == fl.size) is false");
}

}  // namespace

// The file has no header: it is eight maps of 136 * 20 = 2720 bytes one after another, 21760 bytes
// in all.
void loadStagesFrom(const qz::VFile &fl) {
  for (StageMap &map : stageMaps) qz::rawReadExact(fl, std::span<uint8_t>(map));
  requireWholeFileRead(fl);
}

void loadMonsterSpawnsFrom(const qz::VFile &fl) {
  for (std::vector<MonsterSpawn> &list : stageSpawns) {
    // Makes a second load replace the list instead of appending to it.
    list.clear();
    // The numbers are 16-bit: a larger one fails ("varnum overflow") rather than being cut
    // to a different count, delay or power.
    const uint16_t count = qz::readVarNum<uint16_t>(fl);
    for (uint32_t i = 0; i < count; ++i) {
      MonsterSpawn rec;
      // A record is one byte of type followed by two variable-length numbers, delay and power. The
      // group fields stay 0 until markFormations runs on the stage's copy.
      rec.type = qz::readValueLE<uint8_t>(fl);
      QZ_ASSERT(rec.type >= 1 && rec.type <= 17, "invalid monster type");
      rec.delay = qz::readVarNum<uint16_t>(fl);
      QZ_ASSERT(rec.delay != 0, "invalid monster delay");
      rec.power = qz::readVarNum<uint16_t>(fl);
      list.push_back(rec);
    }
  }
  requireWholeFileRead(fl);
}

void loadStages() { loadStagesFrom(qz::VFile("stages.stg")); }
void loadMonsterSpawns() { loadMonsterSpawnsFrom(qz::VFile("monsters.stg")); }

// ---- Stage start ----

namespace {

bool isVampire(const MonsterSpawn &rec) { return rec.type == 3 || rec.type == 4; }

// Hits a block takes, with bit 0x80 for the cells that start hidden.
uint8_t initialTileState(uint8_t t) {
  // The largest count is (0x16 - 0x10) * 5 + 3 = 33, so the hits never reach bit 0x80. Code 0x11
  // gives 8 hits, and 0x17 gives 10 with the hidden bit, 0x8A. Codes outside 0x10 to 0x17 give 0.
  uint8_t st = 0;
  if (t == 0x10 || t == 0x17) st = 10;
  else if (t >= 0x11 && t <= 0x16) st = static_cast<uint8_t>((t - 0x10) * 5 + 3);
  if (t >= 0x15 && t <= 0x17) st |= 0x80;
  return st;
}

void clearCheatRequests() {
  cheatToDevil = false;
  cheatDevilDead = false;
  cheatSpawnGun = false;
  cheatSpawnPup = false;
  cheatSpawnType = 0;
  cheatSetStage = 0;
}

}  // namespace

// Works on runs of neighbouring vampire records and numbers the groups from 1. With six vampires
// whose delays are 1, 1, 5, 1, 1, 1, the first three become group 1 of size 3; the fourth follows
// a long wait and is stepped over, and the last two are too few for a group.
void markFormations(std::vector<MonsterSpawn> &list) {
  const size_t n = list.size();
  int group = 0;
  size_t i = 0;
  for (;;) {
    while (i < n && !isVampire(list[i])) ++i;
    if (i >= n) return;
    const size_t start = i;
    // A run breaks after a vampire that waits longer than one unit; the first record of the
    // list has no predecessor and so never breaks one.
    auto afterLongWait = [&](size_t at) { return at > 0 && isVampire(list[at - 1]) && list[at - 1].delay > 1; };
    while (i < n && isVampire(list[i]) && !afterLongWait(i)) ++i;
    const size_t c = i - start;
    // The run is empty only when this vampire follows a long wait. Without the step forward the
    // outer loop would stop at the same record for ever.
    if (c == 0) {
      ++i;
    } else if (c >= 3) {
      ++group;
      for (size_t k = start; k < i; ++k) {
        list[k].groupId = group;
        list[k].groupSize = static_cast<int32_t>(c);
      }
    }
  }
}

void startStage(int n) {
  if (n < 1 || n > kStageCount) return;
  scrollPos = kScrollStart;
  tickCounter = 1;
  spawnCountdown = 0;
  stagenum = n;

  // Copies, so that broken blocks and formation marks never reach the loaded data and a stage can
  // be started again unchanged.
  liveMap = stageMaps[n - 1];
  spawnList = stageSpawns[n - 1];

  // The seeds depend on the stage number alone, so a stage draws the same numbers whatever was
  // played before it.
  if (optFixedSpawn) {
    rndActGen.seed(static_cast<uint64_t>(n), 666);
    rndPlaceGen.seed(static_cast<uint64_t>(n), 42);
  }

  TimeStop = 0;
  endOfMap = false;
  ExitToNextStage = false;
  devilSpawned = false;
  devilDead = false;
  quake = 0;
  shake = 0;

  for (int i = 0; i < kMapCells; ++i) {
    const uint8_t t = liveMap[i];
    // Must use the code as stored: once 0x80 is added below, 0x15 becomes 0x95, for which
    // initialTileState would return 0. The added bit makes the cell passable and breakable at
    // once.
    tileStates[i] = initialTileState(t);
    if (t >= 0x15 && t <= 0x17) liveMap[i] = static_cast<uint8_t>(t | 0x80);
  }

  clearCheatRequests();
  markFormations(spawnList);
}

// ---- Cells ----

namespace {
// The column needs its own check: row 3, column 20 would otherwise give index 80, which is row 4,
// column 0.
bool inMap(int row, int col) { return row >= 0 && row < kMapRows && col >= 0 && col < kMapCols; }
}  // namespace

uint8_t getTile(int row, int col) { return inMap(row, col) ? liveMap[row * kMapCols + col] : 0; }
void setTile(uint8_t value, int row, int col) {
  if (inMap(row, col)) liveMap[row * kMapCols + col] = value;
}
uint8_t getTileState(int row, int col) { return inMap(row, col) ? tileStates[row * kMapCols + col] : 0; }
void setTileState(uint8_t value, int row, int col) {
  if (inMap(row, col)) tileStates[row * kMapCols + col] = value;
}

bool isPassableTile(uint8_t t) {
  return t <= 0x0C || (t >= 0x17 && t <= 0x1A) || t == 0x22 || t == 0x23 || t >= 0x80;
}
bool isBreakableTile(uint8_t t) { return (t >= 0x10 && t <= 0x17) || t >= 0x80; }

void putRubble(int row, int col) {
  Sound(12, col * kTileSize);
  static constexpr uint8_t kRubble[2][3] = {{0x18, 0x19, 0x1A}, {0x18, 0x19, 0x1A}};
  static constexpr uint8_t kRubbleStage8[2][3] = {{0x3A, 0x1A, 0x3B}, {0x18, 0x19, 0x3C}};
  const auto &tiles = stagenum == 8 ? kRubbleStage8 : kRubble;
  // The given cell is the middle of the lower row: for row 10, column 5 this writes rows 9 and 10,
  // columns 4 to 6. Parts beyond the map edge are dropped by setTile. The hit counts stay as they
  // were, which does not show, since shownTile ignores them for rubble codes.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) setTile(tiles[r][c], row - 1 + r, col - 1 + c);
}

// ---- Random generators ----

namespace {
int drawBelow(qz::Pcg32 &gen, int n) {
  if (n < 2) return 0;
  // Clearing the top bit keeps the number non-negative as an int, and the remainder is below n.
  // One draw uses up one output, whatever n is.
  const int v = static_cast<int>((gen.front() & 0x7FFFFFFFu) % static_cast<uint32_t>(n));
  gen.popFront();
  return v;
}
}  // namespace

int rndPlace(int n) { return drawBelow(rndPlaceGen, n); }
int rndAct(int n) { return drawBelow(rndActGen, n); }

void seedRandom() {
  // With fixed spawning the seeds come from startStage instead.
  if (optFixedSpawn) return;
  rndPlaceGen.seed(qz::getSeed64(), 666);
  // The value is read without being removed, so it also serves as the first draw of rndPlace.
  rndActGen.seed(rndPlaceGen.front(), 69);
}

// ---- Sound ----

namespace {
constexpr std::array<uint8_t, 36> kSoundPriority = {2, 2, 3, 2, 3, 4, 2, 2, 3, 3, 3, 2,  3, 4, 3, 3, 2, 1,
                                                    10, 10, 3, 3, 3, 2, 3, 5, 4, 3, 2, 2, 4, 3, 3, 3, 1, 1};
}  // namespace

void Sound(int number, int x) {
  if (number < 0 || number > 35) return;
  SoundSink *sink = soundSink();
  if (!sink) return;
  // Number 29 shares the sample of 28, while the priority is still looked up under the number
  // asked for.
  const int sample = number == 29 ? 28 : number;
  sink->playSound(sample, x, kSoundPriority[static_cast<size_t>(number)]);
}

// ---- Drawing ----

namespace {
void drawItem(std::string_view prefix, int index, int x, int y, Blend blend) {
  // Checked before the cast below, which would turn a negative index into a huge one.
  if (index < 0) return;
  DrawSink *sink = drawSink();
  if (!sink) return;
  if (const AtlasItem *item = findAtlasItemIndexed(prefix, static_cast<uint32_t>(index)))
    sink->picture(*item, x, y, kWhite, blend);
}

// The tile a cell shows: hidden cells look like floor, blocks with hits left look like
// blocks, everything else shows its own code.
int shownTile(int stage, int cell) {
  // The mask removes the 0x80 that startStage adds, so 0x95 is handled as 0x15 again, and it keeps
  // the result within one stage's 64 tiles.
  const int t = liveMap[static_cast<size_t>(cell)] & 0x3F;
  const uint8_t st = tileStates[static_cast<size_t>(cell)];
  if (t >= 0x15 && t <= 0x17) {
    if (st & 0x80) {
      if (stage != 8) return 4;
      if (t != 0x17) return 3;
      // The next cell through the bounded access, so the last cell of the map reads 0.
      const int next = cell + 1;
      return getTile(next / kMapCols, next % kMapCols) & 0x3F;
    }
    // Once uncovered, the cell looks like a plain block until its hits are used up, then shows its
    // own picture.
    return st != 0 ? 0x10 : t;
  }
  if (t >= 0x10 && t <= 0x14 && st != 0) return 0x10;
  return t;
}
}  // namespace

void drawSprite(std::string_view prefix, int index, int x, int y) { drawItem(prefix, index, x, y, Blend::Alpha); }
void drawSpriteOpaque(std::string_view prefix, int index, int x, int y) { drawItem(prefix, index, x, y, Blend::Off); }

void drawMap(int stage, int scroll) {
  if (stage < 1 || stage > kStageCount) return;
  // At scroll 1189 the top row is 74 and starts at y = -5, so a 13th row is drawn to fill in
  // below. At the starting scroll of 1984 that row would be 136, past the map, and is skipped.
  const int y0 = -(scroll % kTileSize) + shake;
  for (int r = 0; r <= 12; ++r) {
    const int m = scroll / kTileSize + r;
    if (m < 0 || m >= kMapRows) continue;
    for (int c = 0; c < kMapCols; ++c) {
      const int t = shownTile(stage, m * kMapCols + c);
      // Each stage owns 64 pictures in a row: tile 0x10 of stage 3 is picture 2 * 64 + 16 = 144.
      drawSpriteOpaque("tile_", (stage - 1) * kTilesPerStage + t, c * kTileSize, r * kTileSize + y0);
    }
  }
}

// ---- Banks ----

int loadSpriteBank(std::string_view prefix, std::string_view fileName, int firstIndex) {
  qz::conwriteln("loading '", fileName, "'...");
  const bool withMask = qz::strEndsWithCI(fileName, ".SPR");
  qz::VFile fl{fileName};
  const int64_t size = fl.size();
  VornSprite spr;  // one pixel buffer, grown as the pictures need
  int index = firstIndex;
  // The bank stores no count that is read here; pictures follow one another until the read
  // position reaches the file size.
  while (fl.tell() < size) {
    spr.load(fl, withMask);
    addAtlasImageIndexed(prefix, static_cast<uint32_t>(index), spr.pixels, spr.width, spr.height);
    ++index;
  }
  return index;
}

void loadTiles() {
  // drawMap expects stage 5 to begin at 4 * 64 = 256, so the first bank has to hold exactly 256
  // pictures for the second to land there.
  const int next = loadSpriteBank("tile_", "BACK1.SMB", 0);
  loadSpriteBank("tile_", "BACK2.SMB", next);
}

}  // namespace brindle
