#pragma once
// The whole program without a window, for the phase tests: the start-up up to the window's
// first show once per process (the real built-in data, tunes and banks), the recording sinks,
// and the inputs the shell would deliver (key taps, frames, the console queue run between
// frames). PhaseTest starts every test on a fresh title with fixed seeds and "god" on, so
// nothing dies while a test waits.

#include <gtest/gtest.h>

#include "game/keyactions/keyactions.h"
#include "game/levelmap/levelmap.h"
#include "game/monsters/monsters.h"
#include "game/sinks/recording.h"
#include "game/x_brindlecap/game.h"
#include "game/x_brindlecap/phase.h"
#include "music/music.h"
#include "qz/cmdcon/cmdcon.h"

namespace gametest {

using namespace brindle;

inline RecordingDrawSink drawRec;
inline RecordingSoundSink soundRec;

class GameEnv : public ::testing::Environment {
public:
  void SetUp() override {
    gameStartup();
    {
      qz::ConsoleLockGuard lock;
      if (auto *v = qz::conFindVar("console_dump")) v->setIntValue(0, false);
    }
    qz::conRegVar(optFixedSpawn, "predictable_spawn", "");
    mountBuiltinData();
    initKeyBindings();
    loadStages();
    loadMonsterSpawns();
    music::loadAllMusic();
    setDrawSink(&drawRec);
    setSoundSink(&soundRec);
    onGLInit();
  }
};
inline const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new GameEnv);

inline void runQueue() {
  qz::ConsoleLockGuard lock;
  qz::conRunQueue(262144);
}

inline qz::KeyEvent keyEv(int32_t code, bool pressed = true) {
  qz::KeyEvent ev;
  ev.key = code;
  ev.pressed = pressed;
  return ev;
}

// A press then a release, as the window sends them, then whatever the keys queued.
inline void tap(int32_t code) {
  onKeyEvent(keyEv(code, true));
  onKeyEvent(keyEv(code, false));
  runQueue();
}

inline void frames(int n) {
  for (int i = 0; i < n; ++i) {
    onNextFrame();
    onRedraw();
  }
}

class PhaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    setDrawSink(&drawRec);
    setSoundSink(&soundRec);
    soundRec.finished = 0;
    paused = false;
    titleCheat = false;
    cheatGod = true;  // nothing dies while a test waits
    optFixedSpawn = true;
    toTitle();
    soundRec.reset();
    drawRec.reset();
  }
  void TearDown() override {
    cheatGod = false;
    optFixedSpawn = false;
    setSoundSink(&soundRec);
  }
  // The title entered afresh, also when it is current already.
  static void toTitle() {
    phases::forceRequest("Title");
    frames(1);
    ASSERT_EQ(phases::current(), "Title");
  }
  // A game running on `stage`: for stage 1 at once, otherwise after the stage-start screen.
  static void play(int stage) {
    cheatSetStage = stage;
    frames(1);
    if (stage != 1) tap(qz::Key::Space);
    frames(1);
    ASSERT_EQ(phases::current(), "StagePlaying");
    ASSERT_EQ(stagenum, stage);
  }
  bool heard(const SoundCall &c) const {
    for (const SoundCall &s : soundRec.calls)
      if (s == c) return true;
    return false;
  }
};

}  // namespace gametest
