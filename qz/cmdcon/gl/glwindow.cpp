/*
 * Runs one window by alternating between posted event objects and backend input. Posts wait in a
 * map ordered by due time, then posting sequence; runEventLoop hands the due ones to their class's
 * listener, then waits for one input event, at most until the next post is due, and dispatch turns
 * it into a handler call. A handler may close the window at almost any point, so the loop, redraws
 * and new posts all check closed_. The key-name matcher at the end uses no window state.
 */
#include "qz/cmdcon/gl/glwindow.h"

#include <utility>

#include "qz/cmdcon/gl/glcaps.h"
#include "qz/cmdcon/keybinds.h"

namespace qz {

// backend_ is declared before width_ and height_, so it is filled by the time they read their
// sizes from it. It must not be null.
GLWindow::GLWindow(std::unique_ptr<WindowBackend> backend)
    : backend_(std::move(backend)), width_(backend_->width()), height_(backend_->height()) {}

std::unique_ptr<GLWindow> GLWindow::createSdl(int32_t width, int32_t height, std::string_view title,
                                              bool resizable) {
  std::unique_ptr<WindowBackend> backend = sysCreateGLWindow(width, height, title, resizable);
  try {
    // No GLWindow owns the backend yet, so a throw from this check has to destroy the native
    // window by hand.
    glcapsLoadCurrent(glconOverlayNeeds());
  } catch (...) {
    backend->destroy();
    throw;
  }
  return std::make_unique<GLWindow>(std::move(backend));
}

void GLWindow::setClassName(std::string_view name) { sysSetWindowClassName(name); }

GLWindow::~GLWindow() {
  if (!closed_) backend_->destroy();
}

void GLWindow::close() {
  if (closed_) return;
  closed_ = true;
  queue_.clear();
  pending_.clear();
  backend_->destroy();
}

void GLWindow::makeCurrent() {
  if (!closed_) backend_->makeCurrent();
}

void GLWindow::redrawNow() {
  if (closed_ || !onRedraw) return;
  backend_->makeCurrent();
  onRedraw();
  // The handler may have closed the window.
  if (!closed_) backend_->swapBuffers();
}

void GLWindow::postDelayed(GLWindowEvent &ev, uint64_t delayMs) {
  if (closed_) return;
  std::type_index cls(typeid(ev));
  // At time 1000 a delay of 50 gives the key (1050, sequence); the sequence keeps posts with the
  // same due time in order.
  queue_.emplace(std::make_pair(backend_->now() + delayMs, seq_++), Posted{&ev, cls});
  ++pending_[cls];
}

bool GLWindow::isQueued(std::type_index cls) const {
  auto it = pending_.find(cls);
  return it != pending_.end() && it->second != 0;
}

void GLWindow::deliver(const Posted &p) {
  // The pending mark goes first: a listener posts its own class again (the next frame).
  auto it = pending_.find(p.cls);
  if (it != pending_.end() && it->second != 0) --it->second;
  auto l = listeners_.find(p.cls);
  if (l != listeners_.end() && l->second) l->second();
}

void GLWindow::firstShow() {
  if (shown_) return;
  shown_ = true;
  if (onFirstShow) onFirstShow();
}

void GLWindow::dispatch(PlatformEvent &ev) {
  // Both flags are taken and cleared for every event, so a drop request made in onKey lasts for
  // just the next one. A release or mouse event in between cancels it.
  bool dropText = dropKeyText_;
  bool afterKeyPress = lastWasKeyPress_;
  dropKeyText_ = false;
  lastWasKeyPress_ = false;
  switch (ev.type) {
    case PlatformEvent::Type::Key:
      ev.key.window = this;
      lastWasKeyPress_ = ev.key.pressed;
      if (onKey) onKey(ev.key);
      break;
    case PlatformEvent::Type::Text:
      if (dropText && afterKeyPress && ev.fromKeyPress) break;
      for (char32_t c : ev.text) {
        if (closed_) break;
        if (onChar) onChar(static_cast<uint32_t>(c));
      }
      break;
    case PlatformEvent::Type::Mouse:
      ev.mouse.window = this;
      if (onMouse) onMouse(ev.mouse);
      break;
    case PlatformEvent::Type::Focus:
      if (onFocus) onFocus(ev.focused);
      break;
    case PlatformEvent::Type::Resize:
      if (ev.width == width_ && ev.height == height_) break;
      width_ = ev.width;
      height_ = ev.height;
      if (onResize) onResize(width_, height_);
      break;
    case PlatformEvent::Type::Shown:
      firstShow();
      break;
    case PlatformEvent::Type::Expose:
      // An expose may come before the shown event; first-show work has to precede any drawing.
      firstShow();
      redrawNow();
      break;
    case PlatformEvent::Type::CloseRequest:
      close();
      break;
  }
}

void GLWindow::runEventLoop() {
  while (!closed_) {
    // Posted events that are due now and were queued before this pass; those their listeners
    // post wait for the next pass, so a self-reposting event cannot shut out the input.
    uint64_t now = backend_->now();
    uint64_t limit = seq_;
    for (auto it = queue_.begin(); !closed_ && it != queue_.end();) {
      if (it->first.first > now) break;
      if (it->first.second >= limit) {
        ++it;
        continue;
      }
      Posted p = it->second;
      // The entry is copied and erased before delivery, because the listener may post again or
      // close the window, which clears the queue. The scan then restarts from the front.
      queue_.erase(it);
      deliver(p);
      it = queue_.begin();
    }
    if (closed_) break;

    // -1 waits without limit. The clock is read again because listeners may have used up part of
    // the wait.
    int64_t timeout = -1;
    now = backend_->now();
    if (!queue_.empty()) {
      uint64_t due = queue_.begin()->first.first;
      timeout = due > now ? static_cast<int64_t>(due - now) : 0;
    }
    PlatformEvent ev;
    if (backend_->waitEvent(ev, timeout)) dispatch(ev);
  }
}

namespace {

bool isOneLetterModifier(std::string_view w, uint32_t &bit) {
  if (w.size() != 1) return false;
  switch (w[0]) {
    case 'C': case 'c': bit = KeyMod::Ctrl; return true;
    case 'M': case 'm': bit = KeyMod::Alt; return true;
    case 'H': case 'h': bit = KeyMod::Windows; return true;
    case 'S': case 's': bit = KeyMod::Shift; return true;
    default: return false;
  }
}

}  // namespace

bool keyNameMatch(const KeyEvent &ev, std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  uint32_t mods = 0;
  for (;;) {
    size_t dash = name.find('-');
    // A dash that ends the text belongs to the key word ("C--" has no key name, so it fails).
    if (dash == std::string_view::npos || dash + 1 == name.size()) break;
    uint32_t bit = 0;
    if (!isOneLetterModifier(name.substr(0, dash), bit)) return false;
    mods |= bit;
    name.remove_prefix(dash + 1);
  }
  int32_t code = parseKeyName(name);
  if (code == 0) return false;
  // Lock states lie outside this mask, so Caps Lock or Num Lock does not spoil a match.
  constexpr uint32_t kFour = KeyMod::Ctrl | KeyMod::Alt | KeyMod::Windows | KeyMod::Shift;
  return ev.key == code && (ev.mods & kFour) == mods;
}

}  // namespace qz
