// The SDL2 backend of the window: an OpenGL compatibility context in a window of the size asked for, and
// the translation of SDL's events.

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "qz/pxclock/pxclock.h"
#include "qz/sys/gl.h"
#include "qz/sys/sdlevents.h"
#include "qz/sys/sdlinit.h"
#include "qz/sys/window.h"

namespace qz {

// Letters, the digits 1 to 9 and F1 to F12 are contiguous in SDL's scan codes, so an offset maps
// them: SDL_SCANCODE_C lies 2 past A and gives 'C'. This needs the codes from Key::F1 on to be
// contiguous too. Everything else goes through the switch.
int32_t keyCodeFromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return Key::F1 + (sc - SDL_SCANCODE_F1);
  switch (sc) {
    // SDL places 0 after 9, not before 1, so the digit range above can't cover it.
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_PRINTSCREEN: return Key::PrintScreen;
    case SDL_SCANCODE_SCROLLLOCK: return Key::ScrollLock;
    case SDL_SCANCODE_PAUSE: return Key::Pause;
    case SDL_SCANCODE_GRAVE: return Key::Grave;
    case SDL_SCANCODE_MINUS: return Key::Dash;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
    case SDL_SCANCODE_CAPSLOCK: return Key::CapsLock;
    case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return Key::Apostrophe;
    case SDL_SCANCODE_RETURN: return Key::Enter;
    case SDL_SCANCODE_LSHIFT: return Key::Shift;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_SLASH: return Key::Slash;
    case SDL_SCANCODE_RSHIFT: return Key::ShiftR;
    case SDL_SCANCODE_LCTRL: return Key::Ctrl;
    case SDL_SCANCODE_LGUI: return Key::Windows;
    case SDL_SCANCODE_LALT: return Key::Alt;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RALT: return Key::AltR;
    case SDL_SCANCODE_RGUI: return Key::WindowsR;
    case SDL_SCANCODE_APPLICATION: return Key::Menu;
    case SDL_SCANCODE_RCTRL: return Key::CtrlR;
    case SDL_SCANCODE_NUMLOCKCLEAR: return Key::NumLock;
    case SDL_SCANCODE_KP_DIVIDE: return Key::Divide;
    case SDL_SCANCODE_KP_MULTIPLY: return Key::Multiply;
    case SDL_SCANCODE_KP_MINUS: return Key::Minus;
    case SDL_SCANCODE_KP_PLUS: return Key::Plus;
    case SDL_SCANCODE_KP_ENTER: return Key::PadEnter;
    case SDL_SCANCODE_KP_1: return Key::Pad1;
    case SDL_SCANCODE_KP_2: return Key::Pad2;
    case SDL_SCANCODE_KP_3: return Key::Pad3;
    case SDL_SCANCODE_KP_4: return Key::Pad4;
    case SDL_SCANCODE_KP_5: return Key::Pad5;
    case SDL_SCANCODE_KP_6: return Key::Pad6;
    case SDL_SCANCODE_KP_7: return Key::Pad7;
    case SDL_SCANCODE_KP_8: return Key::Pad8;
    case SDL_SCANCODE_KP_9: return Key::Pad9;
    case SDL_SCANCODE_KP_0: return Key::Pad0;
    case SDL_SCANCODE_KP_PERIOD: return Key::PadDot;
    default: return 0;
  }
}

uint32_t keyModsFromSdl(uint16_t kmod) {
  uint32_t m = 0;
  if (kmod & KMOD_SHIFT) m |= KeyMod::Shift;
  if (kmod & KMOD_CTRL) m |= KeyMod::Ctrl;
  if (kmod & KMOD_ALT) m |= KeyMod::Alt;
  if (kmod & KMOD_GUI) m |= KeyMod::Windows;
  // Caps Lock and Num Lock report that the lock is on, not that its key is held down.
  if (kmod & KMOD_CAPS) m |= KeyMod::CapsLock;
  if (kmod & KMOD_NUM) m |= KeyMod::NumLock;
  return m;
}

// Reads a lead byte, gathers its continuation bytes six bits at a time, then checks the result.
// For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives U+00E9.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte announces; -1 for a byte that can't start a
    // sequence, such as a stray continuation byte.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The last byte needed sits at i + extra, so a sequence cut off by the end of the text is
    // malformed and the loop below never reads past it.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // `ok` has to be tested first: with extra at -1 the table lookup would be out of bounds. As an
    // example of an overlong form, C0 80 decodes to 0, below the minimum of 0x80 for two bytes.
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so decoding can resume at a valid character right behind the bad
      // byte. A cut-off E2 82 therefore gives two U+FFFD.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Fills in `type` and the fields belonging to it; the other fields of `out` keep what they held,
// so a reader must go by the type. On false, `out` may already be partly written.
bool translateSdlEvent(const SDL_Event &e, uint32_t windowId, bool &lastWasKeyDown, PlatformEvent &out) {
  // The flag is saved and cleared before anything else, so it survives for exactly one event. Even
  // an event that is then rejected breaks the link between a key press and the text after it.
  bool afterKeyDown = lastWasKeyDown;
  lastWasKeyDown = false;
  switch (e.type) {
    case SDL_QUIT:
      // SDL_QUIT concerns the whole application and carries no window id, so there is nothing to
      // compare.
      out.type = PlatformEvent::Type::CloseRequest;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != windowId) return false;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN: out.type = PlatformEvent::Type::Shown; return true;
        case SDL_WINDOWEVENT_EXPOSED: out.type = PlatformEvent::Type::Expose; return true;
        case SDL_WINDOWEVENT_CLOSE: out.type = PlatformEvent::Type::CloseRequest; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.type = PlatformEvent::Type::Focus;
          out.focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out.type = PlatformEvent::Type::Resize;
          out.width = e.window.data1;
          out.height = e.window.data2;
          return true;
        default: return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // SDL gives keyboard and text events the id 0 when no window has the keyboard focus; those
      // are accepted as well.
      if (e.key.windowID != windowId && e.key.windowID != 0) return false;
      out.type = PlatformEvent::Type::Key;
      out.key = KeyEvent{};
      out.key.key = keyCodeFromScancode(e.key.keysym.scancode);
      // The field takes 8 bits, so scan codes from 256 up are reported as 0 instead of being cut
      // to another key's code.
      out.key.hwcode = e.key.keysym.scancode < 256 ? static_cast<uint8_t>(e.key.keysym.scancode) : 0;
      out.key.pressed = e.type == SDL_KEYDOWN;
      out.key.mods = keyModsFromSdl(e.key.keysym.mod);
      // Key repeats arrive as SDL_KEYDOWN too, so the text of a repeated key is also tied to a
      // press.
      lastWasKeyDown = out.key.pressed;
      return true;
    }
    case SDL_TEXTINPUT:
      if (e.text.windowID != windowId && e.text.windowID != 0) return false;
      out.type = PlatformEvent::Type::Text;
      // The length is bounded by the array's size, so the read stays inside the event even without
      // a terminating zero.
      out.text = decodeUtf8(std::string_view(e.text.text, strnlen(e.text.text, sizeof e.text.text)));
      // SDL queues a key press and the text it typed back to back.
      out.fromKeyPress = afterKeyDown;
      // Text without a single code point is dropped, though the flag has been cleared by then.
      return !out.text.empty();
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != windowId) return false;
      out.type = PlatformEvent::Type::Mouse;
      out.mouse = MouseEvent{};
      out.mouse.kind = MouseEvent::Kind::Motion;
      out.mouse.x = e.motion.x;
      out.mouse.y = e.motion.y;
      out.mouse.dx = e.motion.xrel;
      out.mouse.dy = e.motion.yrel;
      // SDL's mouse events carry no modifiers, so the state is the one at translation time, not at
      // the time the mouse moved.
      out.mouse.mods = keyModsFromSdl(static_cast<uint16_t>(SDL_GetModState()));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID != windowId) return false;
      out.type = PlatformEvent::Type::Mouse;
      out.mouse = MouseEvent{};
      out.mouse.kind = e.type == SDL_MOUSEBUTTONDOWN ? MouseEvent::Kind::Press : MouseEvent::Kind::Release;
      out.mouse.x = e.button.x;
      out.mouse.y = e.button.y;
      out.mouse.button = e.button.button;
      // SDL counts clicks in a row, so only the second press qualifies: a third has clicks == 3,
      // and a release is never a double click.
      out.mouse.doubleClick = e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks == 2;
      out.mouse.mods = keyModsFromSdl(static_cast<uint16_t>(SDL_GetModState()));
      return true;
    default:
      return false;
  }
}

namespace {

std::string windowClassName;

// Owns one SDL window and its OpenGL context. The constructor either finishes with both or throws;
// after destroy the object can still be called, but has nothing left to draw on.
class SdlBackend final : public WindowBackend {
public:
  SdlBackend(int32_t w, int32_t h, std::string_view title, bool resizable) {
    // SDL's X11 driver takes the class name from the environment when its video starts; a
    // setting the user made already stays.
    if (!windowClassName.empty() && !SDL_WasInit(SDL_INIT_VIDEO))
      setenv("SDL_VIDEO_X11_WMCLASS", windowClassName.c_str(), 0);
    // This has to follow the class name above: sdlStartup sets a default name without overwriting,
    // so whichever is set first wins.
    if (!(sdlStartup(kSdlVideo) & kSdlVideo)) throw std::runtime_error(sdlVideoFailure());

    // SDL applies these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    std::string t(title);
    win_ = SDL_CreateWindow(t.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
    if (!win_) throw std::runtime_error(std::string("can't create the window: ") + SDL_GetError());
    ctx_ = SDL_GL_CreateContext(win_);
    if (!ctx_) {
      // The message is copied before the clean-up, whose SDL calls could replace it. The clean-up
      // is explicit because a destructor doesn't run for an object whose constructor throws.
      std::string err = SDL_GetError();
      destroy();
      throw std::runtime_error("can't create the OpenGL context: " + err);
    }
    SDL_GL_MakeCurrent(win_, ctx_);
    // The shell paces the frames itself; a swap that waits for the display would add to it.
    SDL_GL_SetSwapInterval(0);
    // Events are matched against this id, so that those of another window are ignored.
    id_ = SDL_GetWindowID(win_);
    // Asks for the size in pixels that OpenGL draws to, which need not equal the size requested.
    SDL_GL_GetDrawableSize(win_, &w_, &h_);
  }
  ~SdlBackend() override { destroy(); }

  uint64_t now() override { return clockMilli(); }

  // Waits until an event translates or the time runs out; a negative timeout waits without limit,
  // and 0 only looks through what is queued. Events that don't translate are swallowed, and the
  // wait goes on for the rest of the same deadline.
  bool waitEvent(PlatformEvent &ev, int64_t timeoutMs) override {
    uint64_t deadline = timeoutMs < 0 ? 0 : clockMilli() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
      SDL_Event e;
      int got;
      if (timeoutMs < 0) {
        got = SDL_WaitEvent(&e);
      } else {
        uint64_t t = clockMilli();
        // The deadline is tested before subtracting, as the unsigned difference would wrap once it
        // has passed. The cap makes the value fit an int: with 5000000 ms left, one wait lasts
        // 1000000 ms and the loop comes round for the remainder.
        int wait = t >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - t, 1000000));
        // With no time left the queue is still polled, so an event already waiting is delivered
        // rather than lost to the timeout.
        got = wait == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, wait);
      }
      if (!got) {
        if (timeoutMs < 0) continue;
        // An empty result before the deadline, as after a capped wait, isn't a timeout yet.
        if (clockMilli() >= deadline) return false;
        continue;
      }
      if (translateSdlEvent(e, id_, lastWasKeyDown_, ev)) return true;
    }
  }

  bool hasGL() const override { return ctx_ != nullptr; }
  void makeCurrent() override {
    if (win_ && ctx_) SDL_GL_MakeCurrent(win_, ctx_);
  }
  void swapBuffers() override {
    if (win_) SDL_GL_SwapWindow(win_);
  }
  // The context goes before the window it was made for. Clearing both pointers makes a second call
  // harmless, which matters because the destructor calls this again, and it turns makeCurrent and
  // swapBuffers into no-ops.
  void destroy() override {
    if (ctx_) SDL_GL_DeleteContext(ctx_);
    if (win_) SDL_DestroyWindow(win_);
    ctx_ = nullptr;
    win_ = nullptr;
  }
  int32_t width() const override { return w_; }
  int32_t height() const override { return h_; }

private:
  SDL_Window *win_ = nullptr;
  SDL_GLContext ctx_ = nullptr;
  uint32_t id_ = 0;
  int w_ = 0, h_ = 0;
  // Kept between waitEvent calls, since a key press and its text are returned by separate calls.
  bool lastWasKeyDown_ = false;
};

}  // namespace

// Takes effect only if called before SDL's video first starts; an empty name leaves the choice to
// sdlStartup.
void sysSetWindowClassName(std::string_view name) { windowClassName = std::string(name); }

// Never returns null: failures of video, window or context arrive as std::runtime_error from the
// constructor.
std::unique_ptr<WindowBackend> sysCreateGLWindow(int32_t width, int32_t height, std::string_view title,
                                                 bool resizable) {
  return std::make_unique<SdlBackend>(width, height, title, resizable);
}

// Call it once a window exists, because SDL looks the name up in the OpenGL library it loads for
// the first OpenGL window.
void *sysGLProcAddress(const char *name) { return SDL_GL_GetProcAddress(name); }

}  // namespace qz
