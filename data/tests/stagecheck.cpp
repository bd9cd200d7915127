#include "data/tests/stagecheck.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

namespace stagecheck {
namespace {

// ---- Files ------------------------------------------------------------------------------------

std::vector<uint8_t> readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("can't open " + name);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The variable-length numbers of "monsters.stg": a byte below 0xFD, or 0xFD/0xFE/0xFF followed by
// a little-endian 16-, 32- or 64-bit value.
uint64_t readNumber(const std::vector<uint8_t>& d, size_t& p, const std::string& name) {
  if (p >= d.size()) throw std::runtime_error(name + ": ends inside a number");
  const uint8_t b = d[p++];
  if (b < 0xFD) return b;
  const size_t len = b == 0xFD ? 2 : b == 0xFE ? 4 : 8;
  if (d.size() - p < len) throw std::runtime_error(name + ": ends inside a number");
  uint64_t v = 0;
  for (size_t i = 0; i < len; ++i) v |= static_cast<uint64_t>(d[p + i]) << (8 * i);
  p += len;
  return v;
}

// ---- Tiles ------------------------------------------------------------------------------------

// What stops the player as the checker sees it: scenery, and every block and item as stored
// (the hidden extra life and exit are walked over in the game until shot, but a path that needs
// them to stay hidden is a path a player can lose by firing).
bool solid(uint8_t t) {
  const bool open = t <= 0x0C || (t >= 0x17 && t <= 0x1A) || t == 0x22 || t == 0x23;
  return !open;
}
bool breakable(uint8_t t) { return t >= 0x10 && t <= 0x17; }
// The hidden extra life and exit: walked over in the game until uncovered, solid here. The path
// keeps its probes off them, so it plays the same under both rules.
bool hiddenItem(uint8_t t) { return t == 0x15 || t == 0x16; }

uint8_t cellAt(const Map& m, int row, int col) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return 0;
  return m[static_cast<size_t>(row * kCols + col)];
}

std::string where(int stage, int row, int col) {
  return "stage " + std::to_string(stage) + " row " + std::to_string(row) + " column " + std::to_string(col);
}

// The rubble a broken block leaves: its own row and the one above, its column and both beside.
bool rubbleTouches(int row, int col, int top, int bottom, int left, int right) {
  return row - 1 <= bottom && row >= top && col - 1 <= right && col + 1 >= left;
}

// The rows the player's feet must be able to reach on the finished map: the walk-out of the
// stage end starts there (stage 5 stops the player above its lake, stage 8 before the cage).
int lowestReachRow(int stage) { return stage == 5 ? 6 : stage == 8 ? 7 : 2; }
int upperLimitY(int stage) { return stage == 8 ? 118 : stage == 5 ? 102 : 38; }

// ---- The player's sweep -----------------------------------------------------------------------

constexpr int kStartScroll = 1984;
constexpr int kSpeed = 3;
constexpr int kStartX = 166, kStartY = 150;  // player 1
// x only ever changes by the speed, so it keeps the start's remainder: 1, 4, ... 304.
constexpr int kXs = 102;
constexpr int kYs = 177;  // y 16 to 176 are places to stand; 177 is off the bottom
constexpr int kStates = kXs * kYs;
constexpr int kTopTick = 2 * (kStartScroll - 1);  // the tick that brings the scroll to 0
constexpr int kExtraTicks = 60;                   // time to walk up to the top once it stops
constexpr int kTicks = kTopTick + kExtraTicks;
// On stages 2 to 8 the Space that leaves the "prepare" screen comes in with the first play
// tick, and the keys that come with it never reach the player; so no path moves in tick 0.
constexpr int kFirstMoveTick = 1;

int xOf(int xi) { return 1 + kSpeed * xi; }
int stateOf(int x, int y) { return ((x - 1) / kSpeed) * kYs + y; }

// The scroll after tick k's scroll step: one pixel on every even tick (the stage counter starts
// at 1 and the map moves on its odd values), down to 0.
int scrollAfter(int k) { return std::max(0, kStartScroll - 1 - k / 2); }
bool scrolledAt(int k) { return k % 2 == 0 && k <= kTopTick; }

class Sweep {
 public:
  // `asInTheGame`: the hidden extra life and exit are walked over and not avoided, as the game
  // has them before they are shot; used to replay a path the checker found.
  Sweep(int stage, const Map& map, bool asInTheGame = false) : stage_(stage), map_(map), game_(asInTheGame) {}

  // One tick for a player standing at (x, y): the scroll's push, the fall off the bottom, then
  // the held direction. Returns false when the player dies.
  bool step(int k, int& x, int& y, Move m) const {
    const int s = scrollAfter(k);
    if (scrolledAt(k)) {
      const int r = row(s, y + 10);
      if (blocked(r, (x + 2) / 16) || blocked(r, (x + 13) / 16)) y += 1;
    }
    if (y >= 177) return false;
    const bool top = s == 0;
    switch (m) {
      case Move::None: break;
      case Move::Left:
        if (x >= kSpeed && open2(row(s, y + 16), row(s, y + 10), (x + 2 - kSpeed) / 16, true)) x -= kSpeed;
        break;
      case Move::Right:
        if (x <= 304 - kSpeed && open2(row(s, y + 16), row(s, y + 10), (x + kSpeed + 13) / 16, true)) x += kSpeed;
        break;
      case Move::Up:
        if (top) {
          if (y > upperLimitY(stage_) && y - kSpeed >= 16) y -= kSpeed;
        } else if (y - kSpeed >= 16 && open2(row(s, y - kSpeed + 10), 0, 0, false, x)) {
          y -= kSpeed;
        }
        break;
      case Move::Down:
        if (y <= 172 - kSpeed && open2(row(s, y + kSpeed + 16), 0, 0, false, x)) y += kSpeed;
        break;
    }
    return game_ || (!nearHiddenItem(row(s, y + 4), x) && !nearHiddenItem(row(s, y + 20), x));
  }

  // Rows y + 4 to y + 20 cover every probe of the next tick too (one pixel of scroll, one of
  // push); columns (x - 1) / 16 to (x + 16) / 16 every probe column of a move.
  bool nearHiddenItem(int r, int x) const {
    return hiddenItem(cellAt(map_, r, (x - 1) / 16)) || hiddenItem(cellAt(map_, r, (x + 16) / 16)) ||
           hiddenItem(cellAt(map_, r, (x + 2) / 16));
  }

  bool blocked(int r, int c) const {
    const uint8_t t = cellAt(map_, r, c);
    return solid(t) && !(game_ && hiddenItem(t));
  }

 private:
  static int row(int s, int v) { return (s + v) / 16; }
  // Sideways: one column in two rows; up and down: one row in the two probe columns.
  bool open2(int r1, int r2, int col, bool sideways, int x = 0) const {
    if (sideways) return !blocked(r1, col) && !blocked(r2, col);
    return !blocked(r1, (x + 2) / 16) && !blocked(r1, (x + 13) / 16);
  }

  int stage_;
  const Map& map_;
  bool game_;
};

// Where the player can be after a tick: for each x, a bit per y.
using Column = std::bitset<192>;
using Reach = std::array<Column, kXs>;

bool has(const Reach& r, int state) { return r[static_cast<size_t>(state / kYs)][static_cast<size_t>(state % kYs)]; }
bool empty(const Reach& r) {
  return std::all_of(r.begin(), r.end(), [](const Column& c) { return c.none(); });
}

// The sweep a whole column of y at a time: for each x, which y the scroll pushes and which y
// each move leaves, as bit masks built from per-row tables. It must agree with `Sweep::step`,
// which the path's retracing replays tick by tick.
class ColumnSweep {
 public:
  ColumnSweep(int stage, const Map& map) : stage_(stage) {
    for (int r = 0; r < kTableRows; ++r) {
      for (int xi = 0; xi < kXs; ++xi) {
        const int x = xOf(xi);
        auto open = [&](int c) { return !solid(cellAt(map, r, c)); };
        both_[r][xi] = open((x + 2) / 16) && open((x + 13) / 16);
        left_[r][xi] = x >= kSpeed && open((x + 2 - kSpeed) / 16);
        right_[r][xi] = x <= 304 - kSpeed && open((x + kSpeed + 13) / 16);
        clear_[r][xi] = !hiddenItem(cellAt(map, r, (x - 1) / 16)) && !hiddenItem(cellAt(map, r, (x + 16) / 16)) &&
                        !hiddenItem(cellAt(map, r, (x + 2) / 16));
      }
    }
  }

  void tick(int k, const Reach& from, Reach& to) const {
    const int s = scrollAfter(k);
    const bool top = s == 0;
    Column alive, upRoom, downRoom, belowLimit;
    for (int y = 0; y < kYs; ++y) {
      alive[static_cast<size_t>(y)] = true;
      upRoom[static_cast<size_t>(y)] = y - kSpeed >= 16;
      downRoom[static_cast<size_t>(y)] = y <= 172 - kSpeed;
      belowLimit[static_cast<size_t>(y)] = y > upperLimitY(stage_);
    }
    for (int xi = 0; xi < kXs; ++xi) {
      Column cur = from[static_cast<size_t>(xi)];
      if (cur.none()) continue;
      if (scrolledAt(k)) {
        const Column push = ~mask(both_, s, 10, xi);
        cur = (cur & ~push) | ((cur & push) << 1);
      }
      cur &= alive;
      to[static_cast<size_t>(xi)] |= cur;
      if (k < kFirstMoveTick) continue;
      const Column up = top ? (upRoom & belowLimit) : (upRoom & mask(both_, s, 10 - kSpeed, xi));
      to[static_cast<size_t>(xi)] |= (cur & up) >> kSpeed;
      to[static_cast<size_t>(xi)] |= (cur & downRoom & mask(both_, s, kSpeed + 16, xi)) << kSpeed;
      if (xi > 0) to[static_cast<size_t>(xi - 1)] |= cur & mask(left_, s, 16, xi) & mask(left_, s, 10, xi);
      if (xi + 1 < kXs) to[static_cast<size_t>(xi + 1)] |= cur & mask(right_, s, 16, xi) & mask(right_, s, 10, xi);
    }
    for (int xi = 0; xi < kXs; ++xi) to[static_cast<size_t>(xi)] &= mask(clear_, s, 4, xi) & mask(clear_, s, 20, xi);
  }

 private:
  static constexpr int kTableRows = (kStartScroll + kYs + 32) / 16 + 1;
  using Table = std::array<std::array<bool, kXs>, kTableRows>;

  // Bit y set when the table holds for map row (s + y + offset) / 16.
  static Column mask(const Table& t, int s, int offset, int xi) {
    Column m;
    int y = 0;
    while (y < kYs) {
      const int r = (s + y + offset) / 16;
      const int end = std::min(kYs, 16 * (r + 1) - s - offset);
      if (t[static_cast<size_t>(r)][static_cast<size_t>(xi)]) {
        m |= (Column().set() >> static_cast<size_t>(192 - (end - y))) << static_cast<size_t>(y);
      }
      y = end;
    }
    return m;
  }

  int stage_;
  Table both_{}, left_{}, right_{}, clear_{};
};

bool goodEnd(int stage, int y) {
  return (y + 10) / 16 >= lowestReachRow(stage) && (y + 16) / 16 <= 11;
}
// Stage 6's guardian digs holes in columns 2 to 17 once the map has stopped; the path ends
// beside them.
bool clearOfHoles(int stage, int x) { return stage != 6 || x + 14 <= 32 || x + 2 >= 288; }

std::string describeLastPlaces(int stage, int k, const Reach& r) {
  int top = INT_MAX, left = INT_MAX, right = -1;
  for (int i = 0; i < kStates; ++i) {
    if (!has(r, i)) continue;
    const int y = i % kYs, x = xOf(i / kYs);
    top = std::min(top, y);
    left = std::min(left, (x + 2) / 16);
    right = std::max(right, (x + 13) / 16);
  }
  const int s = scrollAfter(k);
  return "stage " + std::to_string(stage) + ": no way on at scroll " + std::to_string(s) + " (screen rows " +
         std::to_string(s / 16) + " to " + std::to_string(s / 16 + 12) + "): the player is pushed off the screen; its " +
         "last places reached up to row " + std::to_string((s + top + 10) / 16) + ", columns " + std::to_string(left) +
         " to " + std::to_string(right);
}

}  // namespace

StageFiles loadStageFiles(const std::string& stagesFile, const std::string& monstersFile) {
  StageFiles f;
  const std::vector<uint8_t> maps = readFile(stagesFile);
  if (maps.size() != 8u * kCells) {
    throw std::runtime_error(stagesFile + ": " + std::to_string(maps.size()) + " bytes, expected " +
                             std::to_string(8 * kCells));
  }
  for (size_t s = 0; s < 8; ++s) std::copy_n(maps.begin() + static_cast<long>(s * kCells), kCells, f.maps[s].begin());

  const std::vector<uint8_t> d = readFile(monstersFile);
  size_t p = 0;
  for (size_t s = 0; s < 8; ++s) {
    const uint64_t count = readNumber(d, p, monstersFile);
    if (count > d.size()) throw std::runtime_error(monstersFile + ": a count larger than the file");
    for (uint64_t i = 0; i < count; ++i) {
      if (p >= d.size()) throw std::runtime_error(monstersFile + ": ends inside a record");
      Spawn sp;
      sp.type = d[p++];
      sp.delay = static_cast<int>(readNumber(d, p, monstersFile) & 0xFFFF);
      sp.power = static_cast<int>(readNumber(d, p, monstersFile) & 0xFFFF);
      f.spawns[s].push_back(sp);
    }
  }
  if (p != d.size()) throw std::runtime_error(monstersFile + ": bytes after the eighth stage");
  return f;
}

namespace {

// The end: feet within the rows the stage end starts from, clear of stage 6's holes, nearest
// the top, then the middle. -1 when there is none.
int chooseEnd(int stage, const Reach& last) {
  auto rank = [&](int j) {
    const int jx = xOf(j / kYs), jy = j % kYs;
    return std::make_tuple(!clearOfHoles(stage, jx), jy, std::abs(jx - 152));
  };
  int best = -1;
  for (int i = 0; i < kStates; ++i) {
    if (has(last, i) && goodEnd(stage, i % kYs) && (best < 0 || rank(i) < rank(best))) best = i;
  }
  return best;
}

// Back from the end: any earlier place and move that lead here, keeping the same key held where
// one does, so the script presses few keys. False only if the two sweeps disagree.
bool retrace(const Sweep& sweep, const std::vector<Reach>& reach, int end, std::vector<Move>& moves) {
  moves.assign(kTicks, Move::None);
  int cur = end;
  Move next = Move::None;
  for (int k = kTicks - 1; k >= 0; --k) {
    const int cx = xOf(cur / kYs), cy = cur % kYs;
    int found = -1;
    const Move order[6] = {next, Move::None, Move::Up, Move::Left, Move::Right, Move::Down};
    for (Move m : order) {
      if (k < kFirstMoveTick && m != Move::None) continue;
      for (int dx = -kSpeed; dx <= kSpeed && found < 0; dx += kSpeed) {
        for (int dy = -kSpeed - 1; dy <= kSpeed && found < 0; ++dy) {
          const int px = cx + dx, py = cy + dy;
          if (px < 1 || px > 304 || py < 0 || py >= kYs || !has(reach[static_cast<size_t>(k)], stateOf(px, py))) continue;
          int x = px, y = py;
          if (sweep.step(k, x, y, m) && x == cx && y == cy) found = stateOf(px, py);
        }
      }
      if (found >= 0) {
        moves[static_cast<size_t>(k)] = next = m;
        break;
      }
    }
    if (found < 0) return false;
    cur = found;
  }
  return true;
}

}  // namespace

PathResult findPath(int stage, const Map& map) {
  PathResult out;
  const auto columns = std::make_unique<ColumnSweep>(stage, map);
  std::vector<Reach> reach(kTicks + 1);  // reach[k + 1]: where the player can be after tick k
  reach[0][static_cast<size_t>((kStartX - 1) / kSpeed)][kStartY] = true;
  for (int k = 0; k < kTicks; ++k) {
    columns->tick(k, reach[static_cast<size_t>(k)], reach[static_cast<size_t>(k) + 1]);
    if (empty(reach[static_cast<size_t>(k) + 1])) {
      out.failures.push_back(describeLastPlaces(stage, k, reach[static_cast<size_t>(k)]));
      return out;
    }
  }
  const int end = chooseEnd(stage, reach[kTicks]);
  if (end < 0) {
    out.failures.push_back("stage " + std::to_string(stage) + ": the player reaches the map's top but never stands in rows " +
                           std::to_string(lowestReachRow(stage)) + " to 11");
    return out;
  }
  if (!retrace(Sweep(stage, map), reach, end, out.moves)) {
    out.moves.clear();
    out.failures.push_back("stage " + std::to_string(stage) + ": internal error: the path cannot be retraced");
    return out;
  }
  out.endX = xOf(end / kYs);
  out.endY = end % kYs;
  return out;
}

std::vector<std::pair<int, int>> replay(int stage, const Map& map, const std::vector<Move>& moves, bool asInTheGame) {
  const Sweep sweep(stage, map, asInTheGame);
  std::vector<std::pair<int, int>> out;
  int x = kStartX, y = kStartY;
  for (size_t k = 0; k < moves.size(); ++k) {
    if (!sweep.step(static_cast<int>(k), x, y, moves[k])) break;
    out.emplace_back(x, y);
  }
  return out;
}

std::vector<std::string> checkCodes(int stage, const Map& map) {
  std::vector<std::string> f;
  for (int i = 0; i < kCells; ++i) {
    if (map[static_cast<size_t>(i)] > 0x3F) {
      f.push_back(where(stage, i / kCols, i % kCols) + ": tile code " + std::to_string(map[static_cast<size_t>(i)]) +
                  " is above 0x3F");
    }
  }
  return f;
}

std::vector<std::string> checkStart(int stage, const Map& map) {
  std::vector<std::string> f;
  for (int c : {10, 11}) {
    if (solid(cellAt(map, 134, c))) f.push_back(where(stage, 134, c) + ": the start cell is not passable");
  }
  return f;
}

std::vector<std::string> checkGateAndCage(int stage, const Map& map) {
  std::vector<std::string> f;
  if (stage == 8) {
    for (int r : {2, 3}) {
      for (int c = 8; c <= 10; ++c) {
        const int want = 0x3D + (c - 8);
        if (cellAt(map, r, c) != want) {
          f.push_back(where(stage, r, c) + ": the closed cage needs tile " + std::to_string(want) + ", found " +
                      std::to_string(cellAt(map, r, c)));
        }
      }
    }
    return f;
  }
  if (cellAt(map, 2, 9) != 0x1F) f.push_back(where(stage, 2, 9) + ": the closed gate's left half (0x1F) is missing");
  if (cellAt(map, 2, 10) != 0x20) f.push_back(where(stage, 2, 10) + ": the closed gate's right half (0x20) is missing");
  return f;
}

std::vector<std::string> checkRubbleClearOfTheEnd(int stage, const Map& map) {
  std::vector<std::string> f;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!breakable(cellAt(map, r, c))) continue;
      if (rubbleTouches(r, c, 2, 2, 9, 10)) f.push_back(where(stage, r, c) + ": a broken block's rubble would cover the gate");
      if (stage == 8 && rubbleTouches(r, c, 2, 3, 8, 10)) {
        f.push_back(where(stage, r, c) + ": a broken block's rubble would cover the cage");
      }
      const bool inEnd = (stage == 5 && r >= 4 && r <= 7 && c >= 8 && c <= 10) ||
                         (stage == 8 && r >= 7 && r <= 8 && c >= 8 && c <= 10);
      if (inEnd) f.push_back(where(stage, r, c) + ": a breakable cell where the stage's ending puts rubble");
    }
  }
  return f;
}

std::vector<std::string> checkStageSix(const Map& map) {
  std::vector<std::string> f;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const uint8_t t = cellAt(map, r, c);
      const bool holeGround = r >= 3 && r <= 12 && c >= 2 && c <= 17;
      if (holeGround && t > 5) f.push_back(where(6, r, c) + ": only floors 0 to 5 where the guardian digs, found " + std::to_string(t));
      if (t >= 6 && t <= 12) f.push_back(where(6, r, c) + ": picture " + std::to_string(t) + " is a ground hole's");
    }
  }
  return f;
}

std::vector<std::string> checkStageFive(const Map& map) {
  // The kraken comes in the tick the scroll reaches 79, at y -60, and drifts down a pixel in
  // that tick and in every later one that scrolls the map but the last (which stops the map
  // before the guardian moves): 79 pixels in all. It bobs from 1 pixel above that place to 7
  // below. It turns back once past x 16 or 256, moving 4 pixels a tick, so it swims x 12 to 260.
  // Its pictures are 40 x 48.
  constexpr int kSettledY = -60 + 79;
  constexpr int kTop = kSettledY - 1, kBottom = kSettledY + 7 + 47;
  constexpr int kLeft = 12, kRight = 260 + 39;
  // Open water, or (under the gate, where the players wade in at the end) the stage's picture
  // of the gate's doorstep under the surface.
  constexpr uint8_t kWater = 0x28, kDoorstep = 0x0B;
  std::vector<std::string> f;
  for (int r = kTop / 16; r <= kBottom / 16; ++r) {
    for (int c = kLeft / 16; c <= kRight / 16; ++c) {
      const bool underGate = c == 9 || c == 10;
      if (r == 2 && underGate) continue;  // the gate itself
      const uint8_t t = cellAt(map, r, c);
      if (t != kWater && !(r == 3 && underGate && t == kDoorstep)) {
        f.push_back(where(5, r, c) + ": the guardian swims over this cell, which is tile " + std::to_string(t) +
                    ", not open water");
      }
    }
  }
  return f;
}

std::vector<std::string> checkStageEight(const Map& map) {
  // Drawn by the ending only: the cage opening (0 to 2, 12, 13, and the gate frames over it),
  // the rubble of this stage (58 to 60) and the closed cage itself (61 to 63, checked in place).
  static const std::set<int> ending = {0, 1, 2, 12, 13, 27, 28, 29, 30, 58, 59, 60};
  std::vector<std::string> f;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const uint8_t t = cellAt(map, r, c);
      const bool cage = (r == 2 || r == 3) && c >= 8 && c <= 10;
      if (t == 0x16) f.push_back(where(8, r, c) + ": an exit item does nothing on the last stage");
      if (ending.count(t) || (!cage && t >= 61)) f.push_back(where(8, r, c) + ": picture " + std::to_string(t) + " belongs to the ending");
    }
  }
  if (cellAt(map, kRows - 1, kCols - 1) == 0x17) f.push_back(where(8, kRows - 1, kCols - 1) + ": a hidden block in the last cell has no next cell to look like");
  // The princess waits at x 223, y 23 until the ending opens her door: her picture there is a
  // barred window, and the map's column 14, rows 1 and 2, holds the same window (55 above 57),
  // which stays when she has left it.
  const int window[2] = {55, 57};
  for (int r : {1, 2}) {
    if (cellAt(map, r, 14) != window[r - 1]) {
      f.push_back(where(8, r, 14) + ": the princess's window needs tile " + std::to_string(window[r - 1]) + ", found " +
                  std::to_string(cellAt(map, r, 14)));
    }
  }
  return f;
}

std::vector<std::string> checkStageEightRubble(const Map& map, const PathResult& path) {
  std::vector<std::string> f;
  if (path.moves.empty()) return f;
  // The cells the found path ever looks at (with the margin of a tick's scroll and push). A
  // block whose solid rubble lands on none of them leaves that path as it was; the others get a
  // new sweep. The walkable rubble only opens cells, so it is not what closes a way.
  std::set<int> looked;
  const Sweep sweep(8, map);
  int x = kStartX, y = kStartY;
  for (int k = 0; k < static_cast<int>(path.moves.size()); ++k) {
    sweep.step(k, x, y, path.moves[static_cast<size_t>(k)]);
    const int s = scrollAfter(k);
    for (int r = (s + y + 4) / 16; r <= (s + y + 20) / 16; ++r) {
      for (int c = (x - 1) / 16; c <= (x + 16) / 16; ++c) looked.insert(r * kCols + c);
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!breakable(cellAt(map, r, c))) continue;
      Map broken = map;
      bool touches = false;
      const int rows[2] = {r - 1, r};
      const uint8_t tiles[2][3] = {{0x3A, 0x1A, 0x3B}, {0x18, 0x19, 0x3C}};
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
          const int rr = rows[i], cc = c - 1 + j;
          if (rr < 0 || cc < 0 || cc >= kCols) continue;
          broken[static_cast<size_t>(rr * kCols + cc)] = tiles[i][j];
          if (solid(tiles[i][j]) && looked.count(rr * kCols + cc)) touches = true;
        }
      }
      if (!touches) continue;
      const PathResult again = findPath(8, broken);
      if (!again.failures.empty()) {
        f.push_back(where(8, r, c) + ": once this block is broken its rubble closes the way (" + again.failures[0] + ")");
      }
    }
  }
  return f;
}

std::vector<std::string> checkSpawns(int stage, const std::vector<Spawn>& spawns) {
  std::vector<std::string> f;
  const std::string name = "stage " + std::to_string(stage);
  for (size_t i = 0; i < spawns.size(); ++i) {
    const Spawn& sp = spawns[i];
    const std::string rec = name + " record " + std::to_string(i + 1);
    if (sp.type < 1 || sp.type > 17) f.push_back(rec + ": spawn type " + std::to_string(sp.type));
    if (sp.delay < 1) f.push_back(rec + ": a delay of 0");
    // Enemies fire on a 1-in-power draw, so below 2 they never fire; the ghost also halves it.
    const bool fires = sp.type != 2 && sp.type != 6 && sp.type != 7;
    if (sp.type == 17 && sp.power < 3) f.push_back(rec + ": a ghost needs a power of at least 3");
    if (fires && sp.power < 2) f.push_back(rec + ": a firing enemy needs a power of at least 2");
  }
  // The spawner takes the first record on the first tick and counts each delay down on the ticks
  // whose stage counter is a multiple of 8; the guardian arrives when the scroll reaches 79.
  const int guardianTick = 2 * (kStartScroll - 1 - 79);
  long countdown = 0;
  size_t cursor = 0;
  for (int k = 0; k < guardianTick && cursor < spawns.size(); ++k) {
    if (countdown == 0) countdown = spawns[cursor++].delay;
    if ((k + 1) % 8 == 0) --countdown;
  }
  if (cursor < spawns.size()) {
    f.push_back(name + ": records " + std::to_string(cursor + 1) + " to " + std::to_string(spawns.size()) +
                " would come after the guardian; the delays before them are too long for the map");
  }
  return f;
}

std::vector<std::string> checkEveryKindUsed(const StageFiles& files) {
  std::set<int> used;
  for (const auto& list : files.spawns) {
    for (const Spawn& sp : list) used.insert(sp.type);
  }
  std::vector<std::string> f;
  for (int t = 1; t <= 17; ++t) {
    if (!used.count(t)) f.push_back("spawn type " + std::to_string(t) + " is used on no stage");
  }
  return f;
}

std::string keyScript(const std::vector<Move>& moves) {
  // A press before tick k makes the key count from tick k on; a release before tick k still lets
  // it count in tick k and stops it from the next. So a key held for ticks a to b is pressed at a
  // and released at b (a press and release at the same tick count for that tick alone).
  static const char* const names[] = {"", "Left", "Right", "Up", "Down"};
  std::string out;
  for (size_t a = 0; a < moves.size();) {
    size_t b = a;
    while (b + 1 < moves.size() && moves[b + 1] == moves[a]) ++b;
    if (moves[a] != Move::None) {
      const char* key = names[static_cast<int>(moves[a])];
      out += std::to_string(a) + " down " + key + "\n" + std::to_string(b) + " up " + key + "\n";
    }
    a = b + 1;
  }
  return out;
}

}  // namespace stagecheck
