// The window shell on a scripted window: frame pacing on the fake clock, the one-of-a-kind
// posted events, quitting, and the routing of keys, characters and mouse events between the
// console and the game.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/tests/fakewindow.h"

namespace {

using fakewin::ShellTest;
namespace Key = qz::Key;
using qz::KeyEvent;
using qz::KeyMod;

// The clock is scripted, so the times are exact: the window is shown at 1000, the first frame
// comes at 1010, and the eighth at 1010 + 7 * 50 = 1360. A drift of even one millisecond between
// two frames fails the test.
TEST_F(ShellTest, FirstFrameTenMillisecondsAfterShowThenAFixedGrid) {
  std::vector<uint64_t> times;
  int inits = 0;
  qz::glconHookGLInit = [&] {
    ++inits;
    EXPECT_EQ(qz::glconHeight, 600);  // the console has the window's size before the game starts
    EXPECT_EQ(qz::glconWidth, 960);
  };
  qz::glconHookNextFrame = [&] {
    times.push_back(backend->t);
    // This queues "quit" and does not stop the loop inside the hook, so the test asks for at least
    // eight frames.
    if (times.size() == 8) qz::concmd("quit");
  };
  backend->shown(1000);
  run();
  EXPECT_EQ(inits, 1);
  ASSERT_GE(times.size(), 8u);
  EXPECT_EQ(times[0], 1010u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 50u) << "frame " << i;
  EXPECT_TRUE(window->closed());
}

// The period is 1000 ms divided by the rate, with the fraction dropped, so 30 gives 33. Rates
// outside 1 to 200 count as the nearest limit: 0 gives 1000 ms instead of a division by zero, and
// 500 gives 5 ms like 200.
TEST_F(ShellTest, PeriodFollowsTheFrameRate) {
  struct Case {
    int32_t fps;
    uint64_t period;
  };
  for (Case c : {Case{20, 50}, Case{200, 5}, Case{30, 33}, Case{1, 1000}, Case{0, 1000}, Case{500, 5}}) {
    qz::glconFPS = c.fps;
    EXPECT_EQ(qz::glconFramePeriod(), c.period) << c.fps;
  }
}

TEST_F(ShellTest, ALateFrameReanchorsTheGridWithoutABurst) {
  std::vector<uint64_t> times;
  qz::glconHookNextFrame = [&] {
    times.push_back(backend->t);
    // The third frame starts at 1110 and ends at 1240, past the grid points 1160 and 1210. The
    // missed frames are not made up: one frame follows at once at 1240, and the grid goes on from
    // there with 1290.
    if (times.size() == 3) backend->t += 130;  // a frame that takes 130 ms
    if (times.size() == 7) qz::concmd("quit");
  };
  backend->shown(1000);
  run();
  ASSERT_GE(times.size(), 7u);
  const std::vector<uint64_t> expected = {1010, 1060, 1110, 1240, 1290, 1340, 1390};
  EXPECT_EQ(std::vector<uint64_t>(times.begin(), times.begin() + 7), expected);
}

// Each kind of event is posted two or three times before the loop starts, while nothing can take
// it off the queue. The counters then show whether the duplicates were merged: a second queued
// frame or repaint would raise them.
TEST_F(ShellTest, AtMostOnePendingEventOfEachClass) {
  qz::glconSetupForGLWindow(window.get());
  int redraws = 0;
  qz::glconHookRedraw = [&] { ++redraws; };
  qz::glconPostScreenRepaint();
  qz::glconPostScreenRepaint();
  qz::glconPostScreenRepaint();
  EXPECT_TRUE(window->isQueued<qz::GLConScreenRepaintEvent>());
  qz::glconScheduleNextFrame();
  qz::glconScheduleNextFrame();
  EXPECT_TRUE(window->isQueued<qz::NextFrameEvent>());
  qz::glconPostDoCommands();
  qz::glconPostDoCommands();
  EXPECT_TRUE(window->isQueued<qz::GLConDoConsoleCommandsEvent>());
  int frames = 0;
  qz::glconHookNextFrame = [&] {
    ++frames;
    // Frames go on one at a time: during a frame no other frame is queued.
    EXPECT_FALSE(window->isQueued<qz::NextFrameEvent>());
    if (frames == 1) window->close();
  };
  // A fallback end for the loop. The first frame is expected to close the window long before, but
  // without a scripted close a lost frame event would leave the loop with nothing to end it.
  backend->closeAt(5000);
  window->runEventLoop();
  EXPECT_EQ(frames, 1);
  // The repaint once, and once more asked for by the run-commands event, which repaints
  // after a run that found the queue empty; the closed window draws no frame.
  EXPECT_EQ(redraws, 2);
  EXPECT_FALSE(window->isQueued<qz::GLConScreenRepaintEvent>());
}

TEST_F(ShellTest, QuitClosesAtTheNextFrameAndLeftoverCommandsRunAfterTheLoop) {
  std::vector<uint64_t> times;
  qz::glconHookNextFrame = [&] {
    times.push_back(backend->t);
    if (times.size() == 2) qz::concmd("quit");
  };
  backend->shown(1000);
  run();
  // The run-commands event after frame 2 runs "quit"; frame 3 finds it and closes.
  EXPECT_EQ(times.size(), 2u);
  EXPECT_TRUE(qz::glconQuitRequested());
  // The first two frames run at 1010 and 1060. The third is due at 1110 and closes the window
  // before the game's hook is called, so the clock stops there with two times recorded.
  EXPECT_EQ(backend->t, 1110u);
}

TEST_F(ShellTest, CommandsQueuedInTheLastFrameRunAfterTheWindowCloses) {
  qz::glconHookNextFrame = [&] {
    qz::concmd("echo after the loop");
    window->close();  // closed during the frame, before a run-commands event could run
  };
  backend->shown(1000);
  run();
  // The text can be on the console only if the commands still queued at the close were run before
  // run() returned.
  EXPECT_EQ(fakewin::lastLines(1), std::vector<std::string>{"after the loop"});
}

// The quit flag is set directly, so no command has to run first. The character and the mouse press
// still reach their hooks; the key at 1002 closes the window without reaching its own. That is why
// "key" is missing from the list, and the character scripted for 1003 is missing too.
TEST_F(ShellTest, QuitRequestClosesOnAKeyButNotOnACharacterOrMouse) {
  std::vector<std::string> seen;
  qz::glconHookChar = [&](uint32_t) { seen.push_back("char"); };
  qz::glconHookMouse = [&](const qz::MouseEvent &) { seen.push_back("mouse"); };
  qz::glconHookKey = [&](const KeyEvent &) { seen.push_back("key"); };
  qz::glconSetupForGLWindow(window.get());
  qz::vquitRequested.store(true);
  backend->text(1000, U"a");
  backend->mouse(1001, qz::MouseEvent::Kind::Press);
  backend->key(1002, 'A', true);
  backend->text(1003, U"b");
  window->runEventLoop();
  EXPECT_TRUE(window->closed());
  EXPECT_EQ(seen, (std::vector<std::string>{"char", "mouse"}));
}

// The valid form comes last because the request stays set once made. An extra argument or the "?"
// help form must print its line and leave the flag alone.
TEST_F(ShellTest, QuitTakesNoArguments) {
  qz::conExecuteCommand("quit x");
  EXPECT_FALSE(qz::glconQuitRequested());
  EXPECT_EQ(fakewin::lastLines(1), std::vector<std::string>{"too many args for command 'quit'"});
  qz::conExecuteCommand("quit ?");
  EXPECT_FALSE(qz::glconQuitRequested());
  EXPECT_EQ(fakewin::lastLines(1), std::vector<std::string>{"quit -- quit"});
  qz::conExecuteCommand("quit");
  EXPECT_TRUE(qz::glconQuitRequested());
}

TEST_F(ShellTest, ResizeAndFocusReachTheGameAfterTheConsole) {
  std::vector<std::string> seen;
  // The console's size is read while the hook runs, so the recorded text shows that the console
  // already had the new size when the game was told.
  qz::glconHookResize = [&](int32_t w, int32_t h) {
    seen.push_back("resize " + std::to_string(w) + "x" + std::to_string(h) + " console " +
                   std::to_string(qz::glconWidth) + "x" + std::to_string(qz::glconHeight));
  };
  qz::glconHookFocus = [&](bool focused) { seen.push_back(focused ? "focus in" : "focus out"); };
  backend->shown(1000);
  qz::PlatformEvent resize = fakewin::FakeBackend::make(qz::PlatformEvent::Type::Resize);
  resize.width = 800;
  resize.height = 500;
  backend->at(1001, resize);
  qz::PlatformEvent focus = fakewin::FakeBackend::make(qz::PlatformEvent::Type::Focus);
  // Queued before focused is set to true below, so this is the event expected as "focus out"; the
  // same variable then serves for "focus in".
  backend->at(1002, focus);
  focus.focused = true;
  backend->at(1003, focus);
  backend->closeAt(1004);
  run();
  EXPECT_EQ(seen, (std::vector<std::string>{"resize 800x500 console 800x500", "focus out", "focus in"}));
}

TEST_F(ShellTest, InputLineChangesAskForARepaint) {
  qz::glconSetupForGLWindow(window.get());
  // Attaching the window must not ask for a repaint itself, or the check after the typed character
  // would prove nothing.
  EXPECT_FALSE(window->isQueued<qz::GLConScreenRepaintEvent>());
  qz::conAddInputChar('x');
  EXPECT_TRUE(window->isQueued<qz::GLConScreenRepaintEvent>());
}

TEST_F(ShellTest, SecondWindowIsRefused) {
  qz::glconSetupForGLWindow(window.get());
  qz::glconSetupForGLWindow(window.get());  // the same one again: nothing happens
  qz::GLWindow other(std::make_unique<fakewin::FakeBackend>());
  try {
    qz::glconSetupForGLWindow(&other);
    FAIL() << "a second window was accepted";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "glconSetupForGLWindow() was already called for another window");
  }
  // The refused call must leave the first window attached. The shell's own way of opening a window
  // fails for the same reason in the next check.
  EXPECT_EQ(qz::glconWindow, window.get());
  EXPECT_THROW(qz::glconRunGLWindow(960, 600, "x", "X"), std::runtime_error);
}

TEST_F(ShellTest, FrameRateFixedByTheProgramIgnoresTheConsole) {
  // Before the program fixes it, the console clamps to the variable's limits.
  qz::conExecuteCommand("r_fps 500");
  EXPECT_EQ(qz::glconFPS, 200);
  // From here on the program owns the rate. The order matters: the command before this call shows
  // the clamp from 500 to 200, and the one after it must change nothing.
  qz::glconSetFPS(20);
  EXPECT_EQ(qz::glconFPS, 20);
  qz::conExecuteCommand("r_fps 60");
  EXPECT_EQ(qz::glconFPS, 20);
}

TEST_F(ShellTest, WaitLeavesTheRestOfTheQueueForTheNextRun) {
  qz::concmd("echo one");
  qz::concmd("wait");
  qz::concmd("echo two");
  qz::glconSetupForGLWindow(window.get());
  // This run prints "one" and stops at the wait. It has to post another run-commands event itself,
  // since no later call in this test does so and "two" would stay in the queue.
  qz::glconProcessCommands();
  EXPECT_EQ(fakewin::lastLines(1), std::vector<std::string>{"one"});
  EXPECT_TRUE(window->isQueued<qz::GLConDoConsoleCommandsEvent>()) << "the rest of the queue was dropped";
  EXPECT_FALSE(qz::conQueueEmpty());
  // The next run-commands event runs what the wait held back.
  backend->closeAt(5000);
  window->runEventLoop();
  EXPECT_EQ(fakewin::lastLines(2), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(qz::conQueueEmpty());
}

// A run repaints when it found the queue empty or when the console is visible before or after it.
// Hiding the console counts as well, because its picture has to be removed from the screen; a
// plain echo with the console hidden leaves the screen as it was and needs no repaint.
TEST_F(ShellTest, RunningCommandsRepaintsForAnEmptyQueueOrAVisibleConsole) {
  struct Case {
    const char *queued;  // nullptr: nothing queued
    bool visibleBefore;
    bool repaint;
  };
  const Case cases[] = {
      {nullptr, false, true},       {"echo x", false, false}, {"r_console 1", false, true},
      {"r_console 0", true, true},  {"echo x", true, true},
  };
  for (const Case &c : cases) {
    // The shell accepts one window, and each pass attaches another, so its state is reset on both
    // sides of a pass. The reset at the end comes while the window still exists.
    qz::detail::glconResetForTests();
    // Queued before a window is attached: queuing alone asks for a repaint too.
    if (c.queued) qz::concmd(c.queued);
    // Set directly and not through "r_console", because a queued command would change what the run
    // finds in the queue.
    qz::rConsoleVisible = c.visibleBefore;
    qz::GLWindow win(std::make_unique<fakewin::FakeBackend>());
    qz::glconSetupForGLWindow(&win);
    qz::glconProcessCommands();
    EXPECT_EQ(win.isQueued<qz::GLConScreenRepaintEvent>(), c.repaint)
        << (c.queued ? c.queued : "(empty)") << ", visible before: " << c.visibleBefore;
    EXPECT_TRUE(qz::conQueueEmpty());
    qz::detail::glconResetForTests();
  }
}

TEST_F(ShellTest, QuitRequestClosesAtTheNextFrameRepaintOrKey) {
  enum class Via { Frame, Repaint, Key };
  for (Via via : {Via::Frame, Via::Repaint, Via::Key}) {
    // A pass ends with a closed window and the quit flag set, so each one needs a new fixture
    // state. The test framework calls SetUp and TearDown around the test as well, so both must
    // stand being called twice in a row.
    SetUp();
    int frames = 0, redraws = 0, keys = 0;
    qz::glconHookNextFrame = [&] { ++frames; };
    qz::glconHookRedraw = [&] { ++redraws; };
    qz::glconHookKey = [&](const KeyEvent &) { ++keys; };
    qz::glconSetupForGLWindow(window.get());
    qz::vquitRequested.store(true);
    switch (via) {
      case Via::Frame: qz::glconScheduleNextFrame(); break;
      case Via::Repaint: qz::glconPostScreenRepaint(); break;
      case Via::Key: backend->key(1005, 'A', true); break;
    }
    backend->closeAt(5000);
    window->runEventLoop();
    EXPECT_TRUE(window->closed()) << static_cast<int>(via);
    // The scripted close at 5000 would also leave the window closed. An earlier time on the clock
    // proves that the frame, repaint or key did it.
    EXPECT_LT(backend->t, 5000u) << "only the scripted close ended the run; via " << static_cast<int>(via);
    EXPECT_EQ(frames + redraws + keys, 0) << static_cast<int>(via);
    TearDown();
  }
}

// The game receives each size as it came, zero and negative ones included. The console's own size
// is checked after the last resize, 64 by 64, which it has to accept; drawing into a buffer of
// that size must then work.
TEST_F(ShellTest, OddWindowSizesReachTheGameAndLeaveTheConsoleItsLastUsableSize) {
  std::vector<std::pair<int32_t, int32_t>> seen;
  qz::glconHookResize = [&](int32_t w, int32_t h) { seen.emplace_back(w, h); };
  backend->shown(1000);
  const std::pair<int32_t, int32_t> sizes[] = {{0, 0}, {1, 1}, {-3, -7}, {63, 5000}, {5000, 5000}, {64, 64}};
  // The six resizes take the times 1001 to 1006, which keeps them in order and ahead of the close
  // at 1100.
  uint64_t t = 1001;
  for (auto [w, h] : sizes) {
    qz::PlatformEvent resize = fakewin::FakeBackend::make(qz::PlatformEvent::Type::Resize);
    resize.width = w;
    resize.height = h;
    backend->at(t++, resize);
  }
  backend->closeAt(1100);
  run();
  ASSERT_EQ(seen.size(), std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(seen[i], sizes[i]) << i;
  EXPECT_EQ(qz::glconWidth, 64);
  EXPECT_EQ(qz::glconHeight, 64);
  EXPECT_EQ(qz::rConsoleHeight, 32);  // 300 of 600 rows, scaled to 64
  qz::ConsoleLockGuard lock;
  EXPECT_TRUE(qz::glconEnsureBuffer());
  EXPECT_TRUE(qz::glconRenderText(true));
  EXPECT_EQ(qz::glconBufferWidth(), 64);
}

// Names, kinds, limits and help texts of the shell's and the overlay's console variables, and
// their start-up values.
TEST(ConsoleVariables, RegisteredWithTheirLimitsHelpAndStartUpValues) {
  // False when the modules were already started in this process. Earlier tests may then have
  // changed the variables, so the values and the read-only state are not compared.
  const bool fresh = fakewin::startModules();
  struct Case {
    const char *name;
    const char *help;
    const char *value;  // at start-up
    bool hex;
    int32_t minv, maxv;  // int variables only (0, 0: none)
  };
  const Case cases[] = {
      {"r_console", "console visibility", "ona", false, 0, 0},
      {"r_conheight", "console height", "300", false, 30, 600},
      {"r_contextcolor", "console log text color, 0xrrggbb", "0x00ff00", true, 0, 0},
      {"r_concursorcolor", "console cursor color, 0xrrggbb", "0xff7f00", true, 0, 0},
      {"r_coninputcolor", "console input color, 0xrrggbb", "0xffff00", true, 0, 0},
      {"r_conpromptcolor", "console prompt color, 0xrrggbb", "0xffffff", true, 0, 0},
      {"r_constarcolor", "console star color, 0xrrggbb", "0x3f0000", true, 0, 0},
      {"r_conpromptchar", "console prompt character", ">", false, 0, 0},
      {"r_conalpha", "console transparency (0 is fully transparent, 1 is opaque)", "0.8", false, 0, 0},
      {"c_togglekey", "console toggle key name", "M-Grave", false, 0, 0},
      {"r_fps", "frames per second (affects both rendering and processing)", "30", false, 1, 200},
  };
  qz::ConsoleLockGuard lock;
  for (const Case &c : cases) {
    qz::ConVarBase *v = qz::conFindVar(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->help, c.help) << c.name;
    EXPECT_EQ(v->isHex(), c.hex) << c.name;
    // Equal limits mark a row without a range, and such a row is not checked for being an int
    // variable either.
    if (c.minv != c.maxv) {
      auto *iv = dynamic_cast<qz::ConVar<int32_t> *>(v);
      ASSERT_NE(iv, nullptr) << c.name << " is not an int variable";
      EXPECT_EQ(iv->minValue(), c.minv) << c.name;
      EXPECT_EQ(iv->maxValue(), c.maxv) << c.name;
    }
    if (!fresh) continue;
    EXPECT_EQ(v->strVal(), c.value) << c.name;
    EXPECT_FALSE(v->isReadOnly()) << c.name;  // "r_fps" until the program fixes the rate
  }
  qz::ConCommand *quit = qz::conFindCommand("quit");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->help, "quit");
  // The skip stands at the end so that names, help texts, kinds and limits have been checked by
  // then in either case.
  if (!fresh) GTEST_SKIP() << "start-up values are checked only in a process of their own (as CTest runs it)";
}

// ---- key routing

struct Routed {
  // What the game's hooks received, in order of arrival. Input that the console took, or that the
  // shell dropped, leaves no entry, so an empty list means the game saw nothing.
  std::vector<KeyEvent> keys;
  std::vector<uint32_t> chars;
  int mice = 0;
};

class RoutingTest : public ShellTest {
protected:
  void SetUp() override {
    // The base fixture goes first, since the script below needs its backend. The window is shown
    // at 1000, and the tests place their input from 1100 on.
    ShellTest::SetUp();
    qz::glconHookKey = [this](const KeyEvent &e) { got.keys.push_back(e); };
    qz::glconHookChar = [this](uint32_t c) { got.chars.push_back(c); };
    qz::glconHookMouse = [this](const qz::MouseEvent &) { ++got.mice; };
    backend->shown(1000);
  }
  // Runs the script; the window closes at `end`.
  void runUntil(uint64_t end) {
    backend->closeAt(end);
    run();
  }
  // The chord matches the start-up value of "c_togglekey", M-Grave. The backquote is the character
  // the press produces, which the shell has to drop along with the key.
  void openConsoleAt(uint64_t t) { backend->tap(t, Key::Grave, KeyMod::Alt, U"`"); }
  std::string input() { return std::string(qz::conInputText()); }
  Routed got;
};

TEST_F(RoutingTest, ToggleKeyOpensTheConsoleAndTheGameSeesNeitherPressNorRelease) {
  openConsoleAt(1100);
  runUntil(1200);
  EXPECT_TRUE(qz::glconVisible());
  EXPECT_TRUE(got.keys.empty());
  EXPECT_TRUE(got.chars.empty());  // the toggle's own character is dropped
  EXPECT_EQ(input(), "");
}

TEST_F(RoutingTest, TypedLineRunsOnEnterAndEscapeCloses) {
  openConsoleAt(1100);
  backend->text(1110, U"echo hi");
  backend->tap(1120, Key::Enter);
  backend->tap(1130, Key::Escape);
  runUntil(1300);
  EXPECT_EQ(fakewin::lastLines(1), std::vector<std::string>{"hi"});
  EXPECT_FALSE(qz::glconVisible());
  EXPECT_EQ(input(), "");
  // Enter both ran the line and stored it as the newest history entry, while the input line was
  // emptied.
  EXPECT_EQ(qz::historyText(0), "echo hi");
  // Only releases reach the game while the console is open (and Escape's, after it closed).
  for (const KeyEvent &k : got.keys) EXPECT_FALSE(k.pressed) << "the game saw a press meant for the console";
  EXPECT_TRUE(got.chars.empty());
}

TEST_F(RoutingTest, ToggleKeyClosesTheOpenConsoleWithoutTypingItsCharacter) {
  openConsoleAt(1100);
  backend->text(1110, U"abc");
  openConsoleAt(1120);  // the same chord again closes it, whatever the line holds
  runUntil(1300);
  EXPECT_FALSE(qz::glconVisible());
  // Closing keeps the unfinished line. With a modifier in the chord there is no doubt whether the
  // user meant to type, so a line with text in it does not prevent the close as it does for a bare
  // Grave.
  EXPECT_EQ(input(), "abc");
  EXPECT_TRUE(got.chars.empty()) << "the closing chord's character reached the game";
}

TEST_F(RoutingTest, TextNotFromTheTogglePressIsTyped) {
  openConsoleAt(1100);
  // The false marks a character that did not come from the key press before it. Dropping the
  // toggle's character must depend on that press and not on the character alone, or a backquote
  // could not be entered here.
  backend->text(1110, U"`", false);  // a grave typed some other way
  runUntil(1300);
  EXPECT_EQ(input(), "`");
}

// A toggle without modifiers is also a typing key, so the state of the line decides. With "x"
// already typed, the second press adds a backquote, giving "x`", and the console stays open.
TEST_F(RoutingTest, GraveAsToggleClosesOnlyFromAnEmptyLine) {
  qz::glconShowKey = "Grave";
  backend->tap(1100, Key::Grave, 0, U"`");  // opens
  backend->text(1110, U"x");
  backend->tap(1120, Key::Grave, 0, U"`");  // types a grave: the line is not empty
  runUntil(1200);
  EXPECT_TRUE(qz::glconVisible());
  EXPECT_EQ(input(), "x`");
  EXPECT_TRUE(got.chars.empty());
}

TEST_F(RoutingTest, GraveAsToggleClosesFromAnEmptyLine) {
  qz::glconShowKey = "Grave";
  backend->tap(1100, Key::Grave, 0, U"`");
  backend->tap(1120, Key::Grave, 0, U"`");
  runUntil(1200);
  EXPECT_FALSE(qz::glconVisible());
  EXPECT_EQ(input(), "");
  EXPECT_TRUE(got.chars.empty()) << "the closing key's character reached the game";
}

TEST_F(RoutingTest, ReleasesOfKeysHeldWhenTheConsoleOpenedReachTheGame) {
  backend->key(1100, Key::Alt, true, KeyMod::Alt);           // fire held
  backend->key(1110, Key::Grave, true, KeyMod::Alt);         // opens the console
  backend->key(1120, Key::Grave, false, KeyMod::Alt);        // toggle release: swallowed
  backend->key(1130, Key::Alt, false, 0);                    // fire let go
  backend->key(1140, 'A', true, 0);                          // a press goes to the console
  backend->key(1150, 'A', false, 0);                         // its release reaches the game
  runUntil(1300);
  EXPECT_TRUE(qz::glconVisible());
  // Of six events the game gets three: Alt down, Alt up and the release of A. Without the Alt
  // release the game would go on believing that fire is held. The release of A comes without its
  // press, so a key hook must accept releases it has no press for.
  ASSERT_EQ(got.keys.size(), 3u);
  EXPECT_EQ(got.keys[0].key, Key::Alt);
  EXPECT_TRUE(got.keys[0].pressed);
  EXPECT_EQ(got.keys[1].key, Key::Alt);
  EXPECT_FALSE(got.keys[1].pressed);
  EXPECT_EQ(got.keys[2].key, 'A');
  EXPECT_FALSE(got.keys[2].pressed);
}

TEST_F(RoutingTest, ConsoleKeysEditTheLine) {
  openConsoleAt(1100);
  backend->text(1110, U"echo   hello");
  backend->tap(1120, 'W', KeyMod::Ctrl);  // delete the word left of the cursor
  backend->text(1130, U"x");
  backend->tap(1140, Key::Left);
  backend->tap(1141, Key::Left);
  backend->tap(1150, Key::Backspace);
  backend->tap(1160, Key::Home);
  backend->tap(1170, Key::Delete);
  runUntil(1300);
  // Ctrl+W leaves "echo" and three spaces, and the typed x makes eight characters. Two steps left
  // put the cursor at 6, Backspace removes the space before it, and Home with Delete removes the
  // e, which leaves "cho", two spaces and x.
  EXPECT_EQ(input(), "cho  x");
}

// The game receives this key as Enter when NumLock is off, as the next test shows. The console
// must not act on that translation, so the line stays unrun.
TEST_F(RoutingTest, KeypadEnterDoesNothingInTheConsole) {
  openConsoleAt(1100);
  backend->text(1110, U"echo pad");
  backend->tap(1120, Key::PadEnter);
  runUntil(1300);
  EXPECT_EQ(input(), "echo pad");
  EXPECT_NE(fakewin::lastLines(1), std::vector<std::string>{"pad"});
}

// Right-hand modifiers become the left-hand ones whatever NumLock says. Keypad keys turn into
// navigation keys or Enter with NumLock off and stay themselves with it on; Pad5 and PadDot have
// no counterpart and pass as they are. The modifier bits reach the game unchanged.
TEST_F(RoutingTest, RightHandModifiersAndNumLockRemapping) {
  struct Case {
    int32_t key;
    uint32_t mods;
    int32_t game;
  };
  const Case cases[] = {
      {Key::ShiftR, 0, Key::Shift},          {Key::ShiftR, KeyMod::NumLock, Key::Shift},
      {Key::CtrlR, 0, Key::Ctrl},            {Key::AltR, 0, Key::Alt},
      {Key::WindowsR, 0, Key::Windows},      {Key::Pad8, 0, Key::Up},
      {Key::Pad8, KeyMod::NumLock, Key::Pad8}, {Key::Pad7, 0, Key::Home},
      {Key::Pad4, 0, Key::Left},             {Key::Pad6, 0, Key::Right},
      {Key::Pad2, 0, Key::Down},             {Key::Pad9, 0, Key::PageUp},
      {Key::Pad3, 0, Key::PageDown},         {Key::Pad1, 0, Key::End},
      {Key::Pad0, 0, Key::Insert},           {Key::PadEnter, 0, Key::Enter},
      {Key::PadEnter, KeyMod::NumLock, Key::PadEnter}, {Key::Pad5, 0, Key::Pad5},
      {Key::PadDot, 0, Key::PadDot},         {'Q', KeyMod::Ctrl, 'Q'},
  };
  uint64_t t = 1100;
  // One press per case and no releases, so the key at index i belongs to case i. None of the
  // chords is the toggle, and the console stays hidden throughout.
  for (const Case &c : cases) backend->key(t++, c.key, true, c.mods);
  runUntil(1300);
  ASSERT_EQ(got.keys.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got.keys[i].key, cases[i].game) << "case " << i;
    EXPECT_EQ(got.keys[i].mods, cases[i].mods) << "case " << i;
  }
}

TEST_F(RoutingTest, MouseReachesTheGameOnlyWhileTheConsoleIsHidden) {
  backend->mouse(1100, qz::MouseEvent::Kind::Press);
  openConsoleAt(1110);
  backend->mouse(1120, qz::MouseEvent::Kind::Press);
  backend->mouse(1121, qz::MouseEvent::Kind::Motion);
  backend->tap(1130, Key::Escape);
  backend->mouse(1140, qz::MouseEvent::Kind::Release);
  runUntil(1300);
  // The press at 1100 and the release at 1140 count; the press and the motion at 1120 and 1121
  // fall while the console is open.
  EXPECT_EQ(got.mice, 2);
}

TEST_F(RoutingTest, OneLetterToggleClosesOnlyFromAnEmptyLineAndIsNeverTypedThere) {
  qz::glconShowKey = "Q";
  backend->tap(1100, 'Q', 0, U"q");  // opens; its own character is not typed
  backend->text(1110, U"echo x");
  backend->tap(1120, 'Q', 0, U"q");  // the line is not empty: types its character
  backend->tap(1130, Key::Enter);
  backend->text(1140, U"Q");         // the toggle's character on an empty line: ignored
  backend->tap(1150, 'Q', 0, U"q");  // empty line: closes
  backend->text(1160, U"Qq");        // hidden: both cases stay away from the game
  runUntil(1300);
  // The second press of Q added its character to "echo x", so Enter ran "echo xq".
  EXPECT_EQ(fakewin::lastLines(1), std::vector<std::string>{"xq"});
  EXPECT_FALSE(qz::glconVisible());
  EXPECT_EQ(input(), "");
  EXPECT_TRUE(got.chars.empty());
  for (const KeyEvent &k : got.keys) {
    EXPECT_FALSE(k.pressed) << "the game saw a press of " << k.key;
    // This covers each Q tap, including the one that typed a letter: unlike other keys, the
    // toggle's release is kept from the game.
    EXPECT_NE(k.key, 'Q') << "the toggle's release reached the game";
  }
}

TEST_F(RoutingTest, HugeAndOddTextIntoTheOpenConsoleStaysWithinTheInputLine) {
  openConsoleAt(1100);
  std::u32string text = U"echo ";
  text += std::u32string(100000, U'x');
  text += U'\0';
  text += U'\uFFFD';
  text += static_cast<char32_t>(0x10FFFF);
  // Beyond 0x10FFFF, the last Unicode code point, so the input path must cope with values that are
  // no characters at all.
  text += static_cast<char32_t>(0xFFFFFFFFu);
  backend->text(1110, text);
  backend->tap(1120, Key::Enter);
  runUntil(1300);
  EXPECT_TRUE(got.chars.empty());
  const std::vector<std::string> last = fakewin::lastLines(1);
  ASSERT_EQ(last.size(), 1u);
  // The five characters of "echo " use up part of the input limit, so the output holds
  // kConInputMax - 5 of the 100000 x's. The rest, and the odd characters after them, leave no
  // trace.
  EXPECT_EQ(last[0], std::string(qz::kConInputMax - 5, 'x'));
  qz::ConsoleLockGuard lock;
  qz::glconEnsureBuffer();
  EXPECT_TRUE(qz::glconRenderText(true));
}

TEST_F(RoutingTest, ToggleKeyIsTheConsoleVariable) {
  qz::conExecuteCommand("c_togglekey S-F1");
  backend->tap(1100, Key::Grave, KeyMod::Alt, U"`");  // no longer the toggle
  backend->tap(1110, Key::F1, KeyMod::Shift);
  runUntil(1200);
  EXPECT_TRUE(qz::glconVisible());
  // Press and release of Grave both reach the game, together with the backquote, once the chord
  // has lost its role. F1 is now the toggle and adds nothing.
  ASSERT_EQ(got.keys.size(), 2u);
  EXPECT_EQ(got.keys[0].key, Key::Grave);
  EXPECT_EQ(got.chars, std::vector<uint32_t>{'`'});
}

TEST_F(RoutingTest, CharactersOfAOneLetterToggleNeverReachTheGame) {
  qz::glconShowKey = "Q";
  backend->text(1100, U"Qqw");
  runUntil(1200);
  // No key was pressed and the console is hidden, yet both cases of the toggle's letter are
  // withheld; the w shows that other characters pass.
  EXPECT_EQ(got.chars, std::vector<uint32_t>{'w'});
  EXPECT_FALSE(qz::glconVisible());
}

TEST_F(RoutingTest, OpenConsoleTakesEveryCharacterButTypesOnlyPrintableAscii) {
  openConsoleAt(1100);
  backend->text(1110, U"a\u00E9\x7F\tb~");
  runUntil(1200);
  // The accented letter, the delete character and the tab are used up without being typed, and
  // they are not handed on to the game either.
  EXPECT_EQ(input(), "ab~");
  EXPECT_TRUE(got.chars.empty());
}

TEST_F(RoutingTest, HiddenConsoleLetsKeysAndCharactersThrough) {
  backend->tap(1100, Key::Escape, 0);
  backend->text(1101, U"z", true);
  runUntil(1200);
  ASSERT_EQ(got.keys.size(), 2u);
  EXPECT_EQ(got.keys[0].key, Key::Escape);
  EXPECT_EQ(got.chars, std::vector<uint32_t>{'z'});
}

TEST_F(RoutingTest, ACommandQueuedByAKeyRunsBeforeTheNextKey) {
  // No frame in between: the open console must already take the characters.
  openConsoleAt(1100);
  // The text has the same time as the chord. If opening waited for a later frame, these characters
  // would go to the game.
  backend->text(1100, U"abc");
  runUntil(1200);
  EXPECT_EQ(input(), "abc");
  EXPECT_TRUE(got.chars.empty());
}

TEST_F(RoutingTest, ExceptionFromTheKeyHookStillChecksTheQueue) {
  qz::glconHookKey = [](const KeyEvent &) {
    qz::concmd("r_console 1");
    throw std::runtime_error("hook failed");
  };
  qz::glconSetupForGLWindow(window.get());
  KeyEvent ev;
  ev.key = 'A';
  ev.pressed = true;
  // The window's handler is called directly, so the exception arrives here without passing through
  // an event loop. The command queued before the throw must still get its run-commands event, or
  // it would wait until something else posted one.
  EXPECT_THROW(window->onKey(ev), std::runtime_error);
  EXPECT_TRUE(window->isQueued<qz::GLConDoConsoleCommandsEvent>());
  qz::glconProcessCommands();
  EXPECT_TRUE(qz::glconVisible());
}

}  // namespace
