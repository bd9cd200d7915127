#pragma once
// The platform's window: what one native window with an OpenGL context delivers (input events,
// resizes, focus, close requests) and the seam the shell drives it through. The shell's loop
// sees only WindowBackend, so tests put a scripted window with a fake clock in its place.
// Everything here is called on the main thread; creating a window throws std::runtime_error
// with the toolkit's reason when the window or its context cannot be made.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qz/cmdcon/keybinds.h"

namespace qz {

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

// The toolkit's window: width x height client pixels, a double-buffered OpenGL compatibility
// context current afterwards, swaps not tied to the display (the shell paces the frames).
// Starts SDL's video when it is not running yet.
std::unique_ptr<WindowBackend> sysCreateGLWindow(int32_t width, int32_t height, std::string_view title,
                                                 bool resizable);
// The class name for windows created afterwards (X11: WM_CLASS). Empty: the toolkit's own.
void sysSetWindowClassName(std::string_view name);

}  // namespace qz
