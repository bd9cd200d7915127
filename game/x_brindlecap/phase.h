#pragma once
// The game's screens as a machine of phases. Every screen (title, stage start, play, pause,
// stage end, game over, victory) is one GamePhase object, created once at the window's first
// show and kept for the whole run. A phase never switches by itself: it asks the selector for
// a phase by name, and the window callbacks apply the pending switch before the next step,
// draw or input event, so onLeave/onEnter never run in the middle of another phase's code.
//
// Rules: main thread only. The selector owns the phases. A request for a name nobody
// registered ends the program at the next applyPending ("unknown phase: 'X'").

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "qz/cmdcon/keybinds.h"

namespace qz {
struct MouseEvent;
}

namespace brindle {

class GamePhase {
public:
  explicit GamePhase(std::string name) : name_(std::move(name)) {}
  virtual ~GamePhase() = default;
  GamePhase(const GamePhase &) = delete;
  GamePhase &operator=(const GamePhase &) = delete;

  const std::string &name() const { return name_; }

  virtual void setup() {}
  virtual void onKey(const qz::KeyEvent &) {}
  virtual void onMouse(const qz::MouseEvent &) {}
  virtual void onChar(uint32_t) {}
  virtual void onEnter() {}
  virtual void onLeave() {}
  virtual void onStep() {}
  virtual void onDraw() {}

private:
  std::string name_;
};

// Runs the phase's setup and then stores it in the phase table under its name (setup comes
// first, so a phase is never reachable half-made).
void registerPhase(std::unique_ptr<GamePhase> phase);

template <class P, class... Args> P &createPhase(Args &&...args) {
  auto owned = std::make_unique<P>(std::forward<Args>(args)...);
  P &ref = *owned;
  registerPhase(std::move(owned));
  return ref;
}

// The selector: the current phase, the pending request and the phase before the last switch.
namespace phases {
// Asks for a switch. Asking for the current phase's own name does nothing (a pending request
// stays); otherwise the request replaces any earlier pending one.
void request(std::string_view name);
// A request that also holds for the current phase's own name: the switch then leaves and
// enters that phase again (the stage warp re-enters the stage start this way).
void forceRequest(std::string_view name);
// True inside the onLeave and onEnter of a switch from a phase to itself.
bool reentering();
std::string current();
const std::string &previous();
const std::string &pending();
bool switchPending();
GamePhase *find(std::string_view name);
void applyPending();

void step();
void draw();
void key(const qz::KeyEvent &ev);
void mouse(const qz::MouseEvent &ev);
void character(uint32_t ch);

// Drops every phase and the selector state (tests build the machine more than once).
void resetForTests();
}  // namespace phases

// The "pause" variable's backing.
extern bool paused;

}  // namespace brindle
