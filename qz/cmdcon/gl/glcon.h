#pragma once
// The window shell: the program's one OpenGL window and its main loop. It paces frames with a
// timed event, runs queued console commands between frames, routes keys, characters and mouse
// events to the on-screen console first and then to the game, and calls the game's hooks.
// Everything here runs on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qz/cmdcon/gl/conoverlay.h"
#include "qz/cmdcon/gl/glwindow.h"
#include "qz/cmdcon/keybinds.h"

namespace qz {

// Hooks the game installs before glconRunGLWindow; an empty one skips its step.
extern std::function<void()> glconHookGLInit;     // first show, context current, console sized
extern std::function<void()> glconHookRedraw;     // every redraw, before the console overlay
extern std::function<void()> glconHookNextFrame;  // every frame, before its redraw
extern std::function<void(const KeyEvent &)> glconHookKey;  // keys the console did not take
extern std::function<void(const MouseEvent &)> glconHookMouse;  // while the console is hidden
extern std::function<void(uint32_t)> glconHookChar;  // characters the console did not take
extern std::function<void(int32_t, int32_t)> glconHookResize;
extern std::function<void(bool)> glconHookFocus;

extern GLWindow *glconWindow;        // the attached window, null before glconSetupForGLWindow
extern uint64_t glconNextFrameTime;  // when the next frame is due (ms); 0: frames not started
extern int32_t glconFPS;             // "r_fps"
extern std::string glconShowKey;     // "c_togglekey"
extern std::atomic<bool> vquitRequested;  // set by "quit", never cleared

// Event classes of the shell.
class NextFrameEvent final : public GLWindowEvent {};
class GLConScreenRepaintEvent final : public GLWindowEvent {};
class GLConDoConsoleCommandsEvent final : public GLWindowEvent {};

// Module start-up, after the console core's (conStartup): the overlay's variables and
// "quit", "c_togglekey", the event objects and the input-changed callback, "r_fps".
void glconStartup();

// Creates the window (not resizable unless asked), runs it until it closes, then runs what is
// left in the console queue. Throws std::runtime_error when the window cannot be made.
void glconRunGLWindow(int32_t width, int32_t height, std::string_view caption, std::string_view className,
                      bool resizable = false);
// The same on a window made by the caller.
void glconRunWindow(GLWindow &window);

// Attaches the shell to `window` and installs its handlers. Throws std::runtime_error when a
// different window is attached already; the same window again does nothing.
void glconSetupForGLWindow(GLWindow *window);

// Fixes the frame rate (clamped to 1..200) and makes "r_fps" read-only.
void glconSetFPS(int32_t fps);
bool glconQuitRequested();

void glconPostScreenRepaint();
void glconPostDoCommands();
void glconCheckCommandQueue();
void glconProcessCommands();
void glconScheduleNextFrame();

// The frame period in milliseconds for the current "r_fps".
uint64_t glconFramePeriod();

namespace detail {
// Detaches the shell from its window and clears the run state (quit flag, frame time, console
// visibility and scroll), so tests can run one window after another in one process.
void glconResetForTests();
}  // namespace detail

}  // namespace qz
