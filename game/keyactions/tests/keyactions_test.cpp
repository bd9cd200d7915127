// Key events to game actions, and the latch that runs at the end of every tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/keyactions/keyactions.h"

namespace {

using brindle::ActionKey;
namespace Key = qz::Key;

// Only the two fields that keyEvent reads are set here.
qz::KeyEvent keyEv(int32_t code, bool pressed) {
  qz::KeyEvent ev;
  ev.key = code;
  ev.pressed = pressed;
  return ev;
}

// Reads the raw byte, because keyDown reports only the active bit and would hide the held one.
uint8_t state(ActionKey a) { return brindle::keyStates[static_cast<size_t>(a)]; }

// The map and the states are globals shared by all tests, so each test binds the keys again and
// starts from idle actions, and the reset afterwards leaves no key held.
struct KeyActions : ::testing::Test {
  void SetUp() override {
    brindle::initKeyBindings();
    brindle::resetKeys();
  }
  void TearDown() override { brindle::resetKeys(); }
};

TEST_F(KeyActions, DefaultBindings) {
  const struct {
    int32_t code;
    ActionKey action;
  } cases[] = {
      {Key::Up, ActionKey::Up},     {Key::Down, ActionKey::Down}, {Key::Left, ActionKey::Left},
      {Key::Right, ActionKey::Right}, {Key::Ctrl, ActionKey::Fire}, {'Z', ActionKey::Fire},
      {'X', ActionKey::Fire},       {Key::Alt, ActionKey::Fire},  {Key::Shift, ActionKey::Fire},
  };
  // The codes in the table differ and each is looked up below, so an equal size means that no
  // further key is bound.
  EXPECT_EQ(brindle::keyMap.size(), std::size(cases));
  for (const auto &c : cases) {
    // Starts with an action other than the expected one, so an output that was never written fails
    // the comparison.
    ActionKey got = c.action == ActionKey::Up ? ActionKey::Down : ActionKey::Up;
    EXPECT_TRUE(brindle::keyEvent(keyEv(c.code, true), &got)) << c.code;
    EXPECT_EQ(got, c.action) << c.code;
    // This call passes no action pointer and so takes the path where only the state changes.
    EXPECT_TRUE(brindle::keyEvent(keyEv(c.code, false))) << c.code;
  }
}

// Unbound keys, the right-hand modifiers (the shell reports them as the left ones) and key
// code 0 change nothing and leave the caller's action alone.
TEST_F(KeyActions, UnboundKeysAreIgnored) {
  for (const int32_t code : {0, static_cast<int32_t>(Key::Space), static_cast<int32_t>('A'),
                             static_cast<int32_t>(Key::CtrlR), static_cast<int32_t>(Key::ShiftR),
                             static_cast<int32_t>(Key::AltR), static_cast<int32_t>(Key::Pad8)}) {
    for (const bool pressed : {true, false}) {
      ActionKey a = ActionKey::Right;
      EXPECT_FALSE(brindle::keyEvent(keyEv(code, pressed), &a)) << code;
      EXPECT_EQ(a, ActionKey::Right) << code;
    }
  }
  // No tick ends in this test, so a press that got through would still show its active bit here.
  for (const uint8_t st : brindle::keyStates) EXPECT_EQ(st, 0);
}

// The second call clears and refills the map, so it must neither add an entry nor change one.
TEST_F(KeyActions, InitTwiceKeepsTheSameTable) {
  const auto before = brindle::keyMap;
  brindle::initKeyBindings();
  EXPECT_EQ(brindle::keyMap, before);
}

// A press sets both bits (3), the release clears only the held bit (1), and the latch then drops
// the active bit (0).
TEST_F(KeyActions, StateBits) {
  brindle::keyEvent(keyEv(Key::Left, true));
  EXPECT_EQ(state(ActionKey::Left), 3);
  brindle::keyEvent(keyEv(Key::Left, false));
  EXPECT_EQ(state(ActionKey::Left), 1);
  brindle::keyFrameEnd();
  EXPECT_EQ(state(ActionKey::Left), 0);
  for (const ActionKey other : {ActionKey::Up, ActionKey::Down, ActionKey::Right, ActionKey::Fire}) {
    EXPECT_EQ(state(other), 0);
  }
}

// A script of key events and ticks; at every tick the fire action is read, then the tick ends.
// 'P'/'R' press/release of the key after it, 'T' a tick, '!' resetKeys.
struct Script {
  const char *what;
  std::vector<std::pair<char, int32_t>> steps;
  std::vector<bool> active;  // keyDown(Fire) at each tick
};

// In the tap script the press gives 3 and the release 1, so the next tick still reads true before
// the latch makes it 0. In the shared script Ctrl is never released, yet releasing Z ends the
// hold: one more tick reads true, then false until Ctrl is pressed again.
TEST_F(KeyActions, TickLatch) {
  const int32_t Z = 'Z', C = Key::Ctrl;
  const Script scripts[] = {
      {"held for two ticks", {{'P', Z}, {'T', 0}, {'T', 0}, {'R', Z}, {'T', 0}, {'T', 0}}, {true, true, true, false}},
      {"press and release between ticks", {{'T', 0}, {'P', Z}, {'R', Z}, {'T', 0}, {'T', 0}}, {false, true, false}},
      {"a second tap between ticks",
       {{'P', Z}, {'T', 0}, {'R', Z}, {'P', Z}, {'R', Z}, {'T', 0}, {'T', 0}},
       {true, true, false}},
      {"Z and Ctrl, Z released: the shared hold ends",
       {{'P', Z}, {'P', C}, {'T', 0}, {'R', Z}, {'T', 0}, {'T', 0}, {'T', 0}, {'P', C}, {'T', 0}},
       {true, true, false, false, true}},
      {"repeated press while held", {{'P', Z}, {'T', 0}, {'P', Z}, {'P', Z}, {'T', 0}, {'R', Z}, {'T', 0}, {'T', 0}},
       {true, true, true, false}},
      {"reset while held", {{'P', C}, {'T', 0}, {'!', 0}, {'T', 0}, {'T', 0}, {'P', C}, {'T', 0}},
       {true, false, false, true}},
      {"release without a press", {{'R', Z}, {'T', 0}, {'T', 0}}, {false, false}},
  };
  for (const Script &s : scripts) {
    // The fixture's reset runs once for the whole test, so each script has to clear what the
    // previous one left.
    brindle::resetKeys();
    std::vector<bool> got;
    for (const auto &[op, code] : s.steps) {
      if (op == 'P' || op == 'R') brindle::keyEvent(keyEv(code, op == 'P'));
      else if (op == '!') brindle::resetKeys();
      else {
        // The state is read before the latch; the other order would lose a tap made between two
        // ticks.
        got.push_back(brindle::keyDown(ActionKey::Fire));
        brindle::keyFrameEnd();
      }
      // After every step, not only at ticks, no bit above the active and held ones may be set.
      EXPECT_EQ(state(ActionKey::Fire) & ~3, 0) << s.what;
    }
    EXPECT_EQ(got, s.active) << s.what;
  }
}

// Up goes from 3 to 1 to 0 while Fire stays at 3, so neither the release nor the latch of one
// action touches another.
TEST_F(KeyActions, ActionsKeepSeparateStates) {
  brindle::keyEvent(keyEv(Key::Up, true));
  brindle::keyEvent(keyEv('X', true));
  brindle::keyEvent(keyEv(Key::Up, false));
  brindle::keyFrameEnd();
  EXPECT_FALSE(brindle::keyDown(ActionKey::Up));
  EXPECT_TRUE(brindle::keyDown(ActionKey::Fire));
  EXPECT_FALSE(brindle::keyDown(ActionKey::Down));
}

}  // namespace
