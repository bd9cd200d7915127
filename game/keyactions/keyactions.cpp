#include "game/keyactions/keyactions.h"

#include <cstddef>
#include <string_view>

namespace brindle {

std::map<int32_t, ActionKey> keyMap;
std::array<uint8_t, 5> keyStates{};

namespace {

constexpr uint8_t kActionActive = 1;
constexpr uint8_t kActionHeld = 2;

constexpr size_t slot(ActionKey a) { return static_cast<size_t>(a); }

struct Binding {
  std::string_view keyName;
  ActionKey action;
};

// The right-hand Ctrl, Alt and Shift arrive as the left-hand keys, so both sides fire.
constexpr Binding kDefaultBindings[] = {
    {"up", ActionKey::Up},      {"down", ActionKey::Down}, {"left", ActionKey::Left},
    {"right", ActionKey::Right}, {"ctrl", ActionKey::Fire}, {"z", ActionKey::Fire},
    {"x", ActionKey::Fire},     {"alt", ActionKey::Fire},  {"shift", ActionKey::Fire},
};

}  // namespace

void initKeyBindings() {
  keyMap.clear();
  for (const Binding &b : kDefaultBindings) keyMap[qz::parseKeyName(b.keyName)] = b.action;
}

bool keyEvent(const qz::KeyEvent &ev, ActionKey *action) {
  if (ev.key == 0) return false;
  const auto it = keyMap.find(ev.key);
  if (it == keyMap.end()) return false;
  if (action) *action = it->second;
  uint8_t &st = keyStates[slot(it->second)];
  // Several keys share one action: releasing any of them ends the hold.
  if (ev.pressed) st = kActionActive | kActionHeld;
  else st &= static_cast<uint8_t>(~kActionHeld);
  return true;
}

void keyFrameEnd() {
  for (uint8_t &st : keyStates) st = (st & kActionHeld) ? (kActionActive | kActionHeld) : 0;
}

void resetKeys() { keyStates.fill(0); }

bool keyDown(ActionKey a) { return (keyStates[slot(a)] & kActionActive) != 0; }

}  // namespace brindle
