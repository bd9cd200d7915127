#pragma once
// A headless world for the entity tests: recording sinks, a small fixture map started as stage
// 1 with fixed seeds, a clean world list and clean cheat flags; tick() runs one entity update
// and ends the tick of the game keys, as the play phase does.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "game/keyactions/keyactions.h"
#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/recording.h"

namespace worldtest {

using namespace brindle;

// A stand-in entity whose behaviour each test gives it.
struct Dummy : BaseMovable {
  std::function<void(Dummy &)> onThink;
  std::function<void(Dummy &)> onRemoved;
  int thinks = 0;
  explicit Dummy(int k = kind::Enemy, int px = 0, int py = 0, int w = 16, int h = 16) {
    kind = k;
    x = px;
    y = py;
    boxWidth = w;
    boxHeight = h;
  }
  void draw() override {}
  void think() override {
    ++thinks;
    if (onThink) onThink(*this);
  }
  void onRemove() override {
    BaseMovable::onRemove();
    if (onRemoved) onRemoved(*this);
  }
};

struct Cell {
  int row, col;
  uint8_t code;
};

// Map row shown at screen y when the stage has just started (scroll 1984: rows 124..135).
constexpr int screenRow(int y) { return 124 + y / 16; }

// One tick of the world, then the end of the keys' tick.
inline void tick(int n = 1) {
  for (int i = 0; i < n; ++i) {
    updateWorld();
    keyFrameEnd();
  }
}

// Holds an action down (active and held) or lets it go.
inline void hold(ActionKey a, bool down = true) { keyStates[static_cast<size_t>(a)] = down ? 3 : 0; }

class WorldTest : public ::testing::Test {
protected:
  RecordingDrawSink drawRec;
  RecordingSoundSink soundRec;

  void SetUp() override {
    setDrawSink(&drawRec);
    setSoundSink(&soundRec);
    loadMap({});
  }
  void TearDown() override {
    clearEntities();
    setDrawSink(nullptr);
    setSoundSink(nullptr);
  }

  // Starts stage 1 on an open map holding only `cells`, with the spawn records given and the
  // fixed seeds; empties the world and resets the score, the cheats and the keys.
  void loadMap(std::initializer_list<Cell> cells, std::vector<MonsterSpawn> spawns = {}) {
    clearEntities();
    stageMaps[0].fill(0);
    for (const Cell &c : cells) stageMaps[0][static_cast<size_t>(c.row * kMapCols + c.col)] = c.code;
    stageSpawns[0] = std::move(spawns);
    optFixedSpawn = true;
    startStage(1);
    score = 0;
    lastScore = 0;
    titleCheat = false;
    cheatGod = cheatInvul = cheatGhost = false;
    missJingleHook = {};
    resetKeys();
    soundRec.reset();
  }

  // The game's sound numbers played so far (29 shows as 28, as the bank plays it).
  std::vector<int> sounds() const {
    std::vector<int> out;
    for (const SoundCall &c : soundRec.calls)
      if (c.kind == SoundCall::Kind::Sound) out.push_back(c.index);
    return out;
  }
  int soundCount(int index) const {
    int n = 0;
    for (int s : sounds()) n += s == index;
    return n;
  }

  template <class T = Dummy, class... A>
  static T *add(A &&...args) {
    return addEntity<T>(false, std::forward<A>(args)...);
  }
};

}  // namespace worldtest
