/*
 * Keeps the phase table and carries out switches in two steps: a request only records a name, and
 * applyPending later performs the leave and enter calls. Steps, draws and input then go to the
 * current phase, or nowhere before the first switch. All of it shares one selector object.
 */
#include "game/x_brindlecap/phase.h"

#include "qz/cmdcon/gl/glwindow.h"
#include "qz/common/fatal.h"

namespace brindle {

bool paused = false;

namespace {

struct Selector {
  std::map<std::string, std::unique_ptr<GamePhase>, std::less<>> table;
  GamePhase *current = nullptr;
  std::string pending;
  std::string previous;
  bool reentering = false;
};

// Built on first use, so it doesn't depend on the order of static initialisation.
Selector &sel() {
  static Selector s;
  return s;
}

}  // namespace

void registerPhase(std::unique_ptr<GamePhase> phase) {
  QZ_ASSERT(phase != nullptr, "wtf?!");
  phase->setup();
  // The name is copied before the move; a second phase with the same name replaces and destroys
  // the first.
  std::string name = phase->name();
  sel().table[name] = std::move(phase);
}

namespace phases {

void request(std::string_view name) {
  Selector &s = sel();
  if (s.current && s.current->name() == name) return;
  s.pending = std::string(name);
}

void forceRequest(std::string_view name) { sel().pending = std::string(name); }

std::string current() { return sel().current ? sel().current->name() : std::string(); }
const std::string &previous() { return sel().previous; }
const std::string &pending() { return sel().pending; }
bool switchPending() { return !sel().pending.empty(); }

GamePhase *find(std::string_view name) {
  auto it = sel().table.find(name);
  return it == sel().table.end() ? nullptr : it->second.get();
}

void applyPending() {
  Selector &s = sel();
  if (s.pending.empty()) return;
  GamePhase *next = find(s.pending);
  if (!next) {
    std::string msg = "unknown phase: '" + s.pending + "'";
    QZ_FATAL(msg.c_str());
  }
  s.previous = s.current ? s.current->name() : std::string();
  // Cleared before the callbacks, so a request made inside onLeave or onEnter survives and is
  // applied by the next call. The previous name is already set too, since onEnter may read it.
  s.pending.clear();
  s.reentering = s.current == next;
  if (s.current) s.current->onLeave();
  s.current = next;
  next->onEnter();
  s.reentering = false;
}

bool reentering() { return sel().reentering; }

void step() {
  if (GamePhase *p = sel().current) p->onStep();
}
void draw() {
  if (GamePhase *p = sel().current) p->onDraw();
}
void key(const qz::KeyEvent &ev) {
  if (GamePhase *p = sel().current) p->onKey(ev);
}
void mouse(const qz::MouseEvent &ev) {
  if (GamePhase *p = sel().current) p->onMouse(ev);
}
void character(uint32_t ch) {
  if (GamePhase *p = sel().current) p->onChar(ch);
}

// Forgets the phases without calling onLeave on the current one.
void resetForTests() {
  Selector &s = sel();
  s.current = nullptr;
  s.pending.clear();
  s.previous.clear();
  s.table.clear();
}

}  // namespace phases
}  // namespace brindle
