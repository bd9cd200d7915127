/*
 * Ties one window's events to the console, the overlay and the program's hooks, and paces the
 * frames. Keys and characters are offered to the console first, and what it declines goes to the
 * hooks. Input handlers do not run queued commands themselves: a queue check posts an event whose
 * listener runs them and then updates the overlay's visibility. The frame event calls its hook,
 * redraws and schedules its successor, while repaint events redraw outside that rhythm. Each of
 * these three events is posted only when none of its kind is queued.
 */
#include "qz/cmdcon/gl/glcon.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/conoverlay.h"

namespace qz {

std::function<void()> glconHookGLInit;
std::function<void()> glconHookRedraw;
std::function<void()> glconHookNextFrame;
std::function<void(const KeyEvent &)> glconHookKey;
std::function<void(const MouseEvent &)> glconHookMouse;
std::function<void(uint32_t)> glconHookChar;
std::function<void(int32_t, int32_t)> glconHookResize;
std::function<void(bool)> glconHookFocus;

GLWindow *glconWindow = nullptr;
// In milliseconds of the window's clock; 0 means no frame grid yet, and the next scheduling starts
// one.
uint64_t glconNextFrameTime = 0;
int32_t glconFPS = 30;
std::string glconShowKey = "M-Grave";
std::atomic<bool> vquitRequested{false};

namespace {

// The budget of the run after the window has closed: everything still queued.
constexpr uint32_t kFinalQueueBudget = 536870911u;

// "r_fps" and glconSetFPS keep the frame rate in this range.
constexpr int32_t kMinFPS = 1, kMaxFPS = 200;
int32_t clampFPS(int32_t fps) { return std::clamp(fps, kMinFPS, kMaxFPS); }

NextFrameEvent nextFrameEvent;
GLConScreenRepaintEvent repaintEvent;
GLConDoConsoleCommandsEvent doCommandsEvent;

// The window glconRunGLWindow made; it outlives the run, so late posts find it closed.
std::unique_ptr<GLWindow> ownWindow;

bool windowGone() { return glconWindow == nullptr || glconWindow->closed(); }

// Every input handler ends with a queue check, also when a hook throws through it.
struct FinalQueueCheck {
  FinalQueueCheck() = default;
  FinalQueueCheck(const FinalQueueCheck &) = delete;
  FinalQueueCheck &operator=(const FinalQueueCheck &) = delete;
  ~FinalQueueCheck() {
    try {
      glconCheckCommandQueue();
    } catch (...) {
      // Nothing may leave a destructor; the next handler checks again.
    }
  }
};

bool inputLineEmpty() {
  ConsoleLockGuard lock;
  return conInputText().empty();
}

// A one-character name is the typed character itself; a longer one such as "M-Grave" gives false
// and leaves c unset.
bool showKeyIsOneChar(unsigned char &c) {
  if (glconShowKey.size() != 1) return false;
  c = static_cast<unsigned char>(glconShowKey[0]);
  return c >= 0x20 && c <= 0x7F;
}

// A toggle key that also types a character closes the console only from an empty line.
bool showKeyTypes() {
  unsigned char c;
  return showKeyIsOneChar(c) || glconShowKey == "Grave";
}

void queueToggle(const char *cmd) {
  concmd(cmd);
  // SDL (unlike Win32) turns Alt+key into text too: the toggle's own character must not
  // reach the input line or the game.
  if (glconWindow) glconWindow->dropTextOfCurrentKey();
}

// Whether the console takes the key event.
bool consoleKey(const KeyEvent &ev) {
  const bool toggle = keyNameMatch(ev, glconShowKey);
  if (!glconVisible()) {
    if (!toggle) return false;
    if (ev.pressed) queueToggle("r_console 1");
    // The release is taken as well, so the game sees neither half of the toggle.
    return true;
  }
  if (!ev.pressed) {
    // A key held when the console opened must still see its release, or the game would
    // keep it held; only the toggle's own release stays with the console.
    return toggle;
  }
  if (toggle) {
    // With the name "Grave" and text on the line, the press is taken but the console stays open,
    // and consoleChar() then types the character.
    if (!showKeyTypes() || inputLineEmpty()) queueToggle("r_console 0");
    return true;
  }
  if (ev.key == Key::Escape) {
    concmd("r_console 0");
    return true;
  }
  glconCharInput(glconKeyToInputCode(ev));
  return true;
}

// Whether the console takes the character.
bool consoleChar(uint32_t ch) {
  unsigned char c = 0;
  const bool oneChar = showKeyIsOneChar(c);
  if (!glconVisible()) {
    if (!oneChar) return false;
    // The toggle's character is kept from the game. The name "T" takes both 'T' and 't' (84 - 65 +
    // 97 = 116), while "t" takes just 't'.
    return ch == c || (c >= 'A' && c <= 'Z' && ch == static_cast<uint32_t>(c - 'A' + 'a'));
  }
  const bool toggleChar = (oneChar && ch == c) || (glconShowKey == "Grave" && ch == '`');
  // On an empty line the key press has already asked the console to close, so its character is
  // dropped here.
  if (toggleChar && inputLineEmpty()) return true;
  if (ch >= 0x20 && ch <= 0x7E) glconCharInput(ch);
  return true;
}

// Right-hand modifiers fold into the common ones whatever Num Lock says; the keypad turns into
// navigation keys just while it is off. Keys without a case pass unchanged.
int32_t remapForGame(int32_t key, uint32_t mods) {
  switch (key) {
    case Key::ShiftR: return Key::Shift;
    case Key::CtrlR: return Key::Ctrl;
    case Key::AltR: return Key::Alt;
    case Key::WindowsR: return Key::Windows;
    default: break;
  }
  if (mods & KeyMod::NumLock) return key;
  switch (key) {
    case Key::Pad7: return Key::Home;
    case Key::Pad4: return Key::Left;
    case Key::Pad8: return Key::Up;
    case Key::Pad6: return Key::Right;
    case Key::Pad2: return Key::Down;
    case Key::Pad9: return Key::PageUp;
    case Key::Pad3: return Key::PageDown;
    case Key::Pad1: return Key::End;
    case Key::Pad0: return Key::Insert;
    case Key::PadEnter: return Key::Enter;
    default: return key;
  }
}

void onFirstShow() {
  if (windowGone()) return;
  glconWindow->makeCurrent();
  glconResize(glconWindow->width(), glconWindow->height(), 1);
  if (glconHookGLInit) glconHookGLInit();
  // Reset after the hook, so however long that took, the first frame is due 10 ms from now.
  glconNextFrameTime = 0;
  glconScheduleNextFrame();
}

void onNextFrame() {
  glconCheckCommandQueue();
  if (windowGone()) return;
  if (glconQuitRequested()) {
    glconWindow->close();
    return;
  }
  if (glconHookNextFrame) glconHookNextFrame();
  // The hook may have closed the window.
  if (windowGone()) return;
  glconWindow->redrawNow();
  glconScheduleNextFrame();
}

void onRepaint() {
  if (windowGone()) return;
  if (glconQuitRequested()) {
    glconWindow->close();
    return;
  }
  glconWindow->redrawNow();
}

void onRedraw() {
  glconCheckCommandQueue();
  if (windowGone()) return;
  if (glconHookRedraw) glconHookRedraw();
  // Drawn after the hook, so that the console lies over the game's picture.
  if (glconWindow->hasGL()) glconDraw();
}

void onResize(int32_t w, int32_t h) {
  if (windowGone()) return;
  glconResize(w, h, 1);
  glconPostScreenRepaint();
  if (glconHookResize) glconHookResize(w, h);
}

void onFocus(bool focused) {
  if (windowGone()) return;
  if (glconHookFocus) glconHookFocus(focused);
}

void onKey(const KeyEvent &ev) {
  // Declared first, so the early returns below end in the queue check too.
  FinalQueueCheck check;
  if (windowGone()) return;
  if (glconQuitRequested()) {
    glconWindow->close();
    return;
  }
  if (consoleKey(ev)) {
    glconPostScreenRepaint();
    return;
  }
  if (!glconHookKey) return;
  KeyEvent game = ev;
  game.key = remapForGame(ev.key, ev.mods);
  glconHookKey(game);
}

void onChar(uint32_t ch) {
  FinalQueueCheck check;
  if (windowGone()) return;
  if (consoleChar(ch)) {
    glconPostScreenRepaint();
    return;
  }
  if (glconHookChar) glconHookChar(ch);
}

void onMouse(const MouseEvent &ev) {
  FinalQueueCheck check;
  if (windowGone()) return;
  if (glconVisible()) return;
  if (glconHookMouse) glconHookMouse(ev);
}

}  // namespace

void glconStartup() {
  glconInit();
  conRegVar(glconShowKey, "c_togglekey", "console toggle key name");
  conSetInputChangedCallback(glconPostScreenRepaint);
  conRegVar(glconFPS, kMinFPS, kMaxFPS, "r_fps", "frames per second (affects both rendering and processing)");
}

void glconSetupForGLWindow(GLWindow *window) {
  if (glconWindow != nullptr && window != glconWindow)
    throw std::runtime_error("glconSetupForGLWindow() was already called for another window");
  // Setting up the same window again must stop here, or its listeners would be added a second
  // time.
  if (window == glconWindow) return;
  glconWindow = window;
  window->onFirstShow = onFirstShow;
  window->onRedraw = onRedraw;
  window->onKey = onKey;
  window->onChar = onChar;
  window->onMouse = onMouse;
  window->onFocus = onFocus;
  window->onResize = onResize;
  window->addListener<NextFrameEvent>(onNextFrame);
  window->addListener<GLConScreenRepaintEvent>(onRepaint);
  window->addListener<GLConDoConsoleCommandsEvent>(glconProcessCommands);
}

void glconRunWindow(GLWindow &window) {
  glconSetupForGLWindow(&window);
  window.runEventLoop();
  // The loop has ended, so commands still queued can no longer wait for a window event and run
  // here.
  conRunQueue(kFinalQueueBudget);
}

// Works once: glconWindow stays set after the run, so a second call throws even though the first
// window is closed.
void glconRunGLWindow(int32_t width, int32_t height, std::string_view caption, std::string_view className,
                      bool resizable) {
  // Refused before a second window would flash up.
  if (glconWindow != nullptr)
    throw std::runtime_error("glconSetupForGLWindow() was already called for another window");
  if (!className.empty()) GLWindow::setClassName(className);
  ownWindow = GLWindow::createSdl(width, height, caption, resizable);
  glconRunWindow(*ownWindow);
}

void glconSetFPS(int32_t fps) {
  glconFPS = clampFPS(fps);
  conSetVarReadOnly("r_fps");
}

bool glconQuitRequested() { return vquitRequested.load(); }

void glconPostScreenRepaint() {
  if (glconWindow == nullptr || glconWindow->isQueued<GLConScreenRepaintEvent>()) return;
  glconWindow->post(repaintEvent);
}

void glconPostDoCommands() {
  if (glconWindow == nullptr || glconWindow->isQueued<GLConDoConsoleCommandsEvent>()) return;
  glconWindow->post(doCommandsEvent);
}

void glconCheckCommandQueue() {
  bool empty;
  {
    ConsoleLockGuard lock;
    empty = conQueueEmpty();
  }
  if (!empty) glconPostDoCommands();
}

void glconProcessCommands() {
  const bool wasVisible = glconVisible();
  bool wasEmpty, remains;
  {
    ConsoleLockGuard lock;
    wasEmpty = conQueueEmpty();
    conRunQueue(0);
    remains = !conQueueEmpty();
  }
  if (windowGone()) return;
  // Commands the run left over go to a new event, which lets other window events in between.
  if (remains) glconPostDoCommands();
  glconCheckVisibility();
  // The repaint is skipped just when commands were queued and the console was hidden before and
  // after. Having been visible counts, since a closing console must be wiped from the picture.
  if (wasEmpty || wasVisible || glconVisible()) glconPostScreenRepaint();
}

uint64_t glconFramePeriod() {
  // Clamped again because glconFPS is a plain global, and 0 would divide by zero. The result is
  // whole milliseconds: 30 frames per second give 33, 60 give 16.
  return static_cast<uint64_t>(1000 / clampFPS(glconFPS));
}

void glconScheduleNextFrame() {
  if (windowGone() || glconWindow->isQueued<NextFrameEvent>()) return;
  const uint64_t now = glconWindow->now();
  if (glconNextFrameTime == 0) glconNextFrameTime = now + 10;
  if (now < glconNextFrameTime) {
    glconWindow->postDelayed(nextFrameEvent, glconNextFrameTime - now);
    return;
  }
  const uint64_t period = glconFramePeriod();
  // Counting from the due time, not from now, keeps lateness from adding up. With a period of 33,
  // a frame due at 1000 and handled at 1004 puts the next at 1033, 29 ms away; handled at 1040, it
  // moves the grid to 1073 and posts the next frame without delay.
  glconNextFrameTime += period;
  if (now < glconNextFrameTime) {
    glconWindow->postDelayed(nextFrameEvent, glconNextFrameTime - now);
  } else {
    // Late by a whole period: start a new grid rather than catching up in a burst.
    glconNextFrameTime = now + period;
    glconWindow->postDelayed(nextFrameEvent, 0);
  }
}

namespace detail {
void glconResetForTests() {
  // Cleared before the window is destroyed, so a handler called during its destruction sees it as
  // gone.
  glconWindow = nullptr;
  ownWindow.reset();
  glconNextFrameTime = 0;
  vquitRequested.store(false);
  glconOverlayResetForTests();
}
}  // namespace detail

}  // namespace qz
