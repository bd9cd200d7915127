#pragma once
// The game's key actions: key events set the state of five actions, and the player reads each
// action once per tick. A latch at the end of every tick keeps a press that came and went
// between two ticks active for one tick.

#include <array>
#include <cstdint>
#include <map>

#include "qz/cmdcon/keybinds.h"

namespace brindle {

enum class ActionKey : uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Fire = 4 };

extern std::map<int32_t, ActionKey> keyMap;  // key code to action
// One per action, indexed by ActionKey: bit 0 active in the current tick, bit 1 held down.
extern std::array<uint8_t, 5> keyStates;

// The fixed bindings: arrows move; Ctrl, Z, X, Alt and Shift fire.
void initKeyBindings();

// Applies a press or release of a bound key and tells its action through `action` when given;
// false for a key that is not bound (or has no code).
bool keyEvent(const qz::KeyEvent &ev, ActionKey *action = nullptr);

// The end-of-tick latch: a held action stays active for the next tick, any other goes idle.
void keyFrameEnd();

void resetKeys();

// Whether the action is active in this tick.
bool keyDown(ActionKey a);

}  // namespace brindle
