#pragma once
// The window toolkit under the shell: one OpenGL window, its handler slots, and an event loop
// that delivers input events and posted (optionally delayed) event objects on the main thread.
// The native side is a WindowBackend: SDL2 for the program, a scripted one for tests, so that
// frame pacing and key routing run the same loop with a fake clock and synthetic events.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "qz/cmdcon/keybinds.h"

namespace qz {

class GLWindow;

// A mouse event, passed through to the game untouched.
struct MouseEvent {
  enum class Kind : uint8_t { Motion, Press, Release };
  Kind kind = Kind::Motion;
  int32_t x = 0, y = 0;    // window pixels
  int32_t dx = 0, dy = 0;  // movement since the previous mouse event
  uint32_t button = 0;     // 1 left, 2 middle, 3 right, ...
  uint32_t mods = 0;       // KeyMod bits
  bool doubleClick = false;
  void *window = nullptr;
};

// One event from the native side.
struct PlatformEvent {
  enum class Type : uint8_t { Key, Text, Mouse, Focus, Resize, Shown, Expose, CloseRequest };
  Type type = Type::Expose;
  KeyEvent key;
  MouseEvent mouse;
  std::u32string text;        // Text: the characters of one text event
  bool fromKeyPress = false;  // Text: produced by the key press delivered just before it
  bool focused = false;       // Focus
  int32_t width = 0, height = 0;  // Resize
};

// The native window and its event source.
class WindowBackend {
public:
  virtual ~WindowBackend() = default;
  // Milliseconds on the clock the loop and the frame pacing share.
  virtual uint64_t now() = 0;
  // Waits up to `timeoutMs` (negative: without limit) for the next event. False on time-out.
  virtual bool waitEvent(PlatformEvent &ev, int64_t timeoutMs) = 0;
  // False for a window without an OpenGL context (tests); nothing may then call GL.
  virtual bool hasGL() const = 0;
  virtual void makeCurrent() = 0;
  virtual void swapBuffers() = 0;
  // Destroys the native window; no event follows.
  virtual void destroy() = 0;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
};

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

  // A window of the SDL backend: width x height client pixels, with a double-buffered OpenGL
  // compatibility context that is current afterwards, checked for what the overlay needs.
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
