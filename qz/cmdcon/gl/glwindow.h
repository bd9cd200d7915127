#pragma once
// The window toolkit under the shell: one OpenGL window, its handler slots, and an event loop
// that delivers input events and posted (optionally delayed) event objects on the main thread.
// The native side is a WindowBackend (qz/sys/window.h): SDL2 for the program, a scripted one for
// tests, so that frame pacing and key routing run the same loop with a fake clock and synthetic
// events.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "qz/cmdcon/keybinds.h"
#include "qz/sys/window.h"

namespace qz {

class GLWindow;

// Base of the event objects posted to a window. Each class has its own listener and its own
// pending count, so "is one of this class queued" includes delayed posts not yet due.
class GLWindowEvent {
public:
  virtual ~GLWindowEvent() = default;
};

class GLWindow {
public:
  // Handler slots, called on the main thread from the event loop.
  std::function<void()> onFirstShow;
  std::function<void()> onRedraw;
  std::function<void(const KeyEvent &)> onKey;
  std::function<void(uint32_t)> onChar;
  std::function<void(const MouseEvent &)> onMouse;
  std::function<void(bool)> onFocus;
  std::function<void(int32_t, int32_t)> onResize;

  explicit GLWindow(std::unique_ptr<WindowBackend> backend);
  ~GLWindow();
  GLWindow(const GLWindow &) = delete;
  GLWindow &operator=(const GLWindow &) = delete;

  // A window of the platform's backend: width x height client pixels, with a double-buffered
  // OpenGL compatibility context that is current afterwards, checked for what the overlay needs.
  // Throws std::runtime_error when the window or the context cannot be made.
  static std::unique_ptr<GLWindow> createSdl(int32_t width, int32_t height, std::string_view title,
                                             bool resizable);
  // The class name for windows created afterwards (X11: WM_CLASS). Empty: the toolkit's own.
  static void setClassName(std::string_view name);

  uint64_t now() { return backend_->now(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool closed() const { return closed_; }
  bool hasGL() const { return !closed_ && backend_->hasGL(); }
  void close();
  void makeCurrent();
  // When open and a redraw handler is set: context current, the handler, buffers swapped.
  void redrawNow();

  template <typename E> void addListener(std::function<void()> fn) { listeners_[typeid(E)] = std::move(fn); }
  void post(GLWindowEvent &ev) { postDelayed(ev, 0); }
  // Delivered no earlier than `delayMs` after now, in due order (posting order among equals).
  void postDelayed(GLWindowEvent &ev, uint64_t delayMs);
  template <typename E> bool isQueued() const { return isQueued(std::type_index(typeid(E))); }
  bool isQueued(std::type_index cls) const;

  // Runs until the window has closed. Every pass delivers the posted events that are due,
  // then one input event, so a command queued by a key runs before the next key is seen.
  void runEventLoop();

  // From inside the key handler: the text event that this key press produced is dropped.
  void dropTextOfCurrentKey() { dropKeyText_ = true; }

private:
  struct Posted {
    GLWindowEvent *ev;
    std::type_index cls;
  };
  void dispatch(PlatformEvent &ev);
  void deliver(const Posted &p);
  void firstShow();

  std::unique_ptr<WindowBackend> backend_;
  int32_t width_ = 0, height_ = 0;
  bool closed_ = false;
  bool shown_ = false;
  bool dropKeyText_ = false;
  bool lastWasKeyPress_ = false;
  uint64_t seq_ = 0;
  std::multimap<std::pair<uint64_t, uint64_t>, Posted> queue_;  // (due, sequence)
  std::unordered_map<std::type_index, uint32_t> pending_;
  std::unordered_map<std::type_index, std::function<void()>> listeners_;
};

// The toolkit's key-name match: words joined by "-", each one-letter word C, M, H or S (either
// case) adds Ctrl, Alt, Windows or Shift, the last word is a key name; trailing blanks are
// ignored. Matches when the code equals the named key's and the four modifiers equal the named
// set, for presses and releases alike. A name without a key code (0) never matches.
bool keyNameMatch(const KeyEvent &ev, std::string_view name);

}  // namespace qz
