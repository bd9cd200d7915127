#pragma once
// The game program: module start-up, the main function's steps and the eight window
// callbacks that tie the window shell to the phase machine. brindlecap and brindlesim both
// run through here, so the headless runner has the game's start-up, command line, phases,
// hooks and tick order; they differ only in the window, the sinks and who feeds the audio.
//
// Rules: main thread only. Start-up is explicit: gameStartup starts every module in the
// order the program needs (file system and archive formats, console, window shell, standard
// streams, atlas, sound, entities, map). Loader failures throw or end the program; nothing
// here catches them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qz {
struct KeyEvent;
struct MouseEvent;
class VFile;
}  // namespace qz

namespace brindle {

// "defocus_pause".
extern bool optPauseOnDefocus;

// Every module's start-up, once per process.
void gameStartup();

struct GameRun {
  // Starts the audio thread over the sound device (brindlecap); brindlesim feeds it itself.
  bool startAudio = true;
  // Runs the window until it closes (brindlecap: the SDL window of the shell).
  std::function<void()> runWindow;
};

// The main function's steps from the console set-up to the window run and the audio stop;
// `args` is the command line, the program name first. Returns the exit status.
int gameMain(std::vector<std::string> &args, const GameRun &run);

// The window callbacks.
void onGLInit();
void onRedraw();
void onNextFrame();
void onKeyEvent(const qz::KeyEvent &ev);
void onMouseEvent(const qz::MouseEvent &ev);
void onCharEvent(uint32_t ch);
void onResize(int32_t w, int32_t h);
void onFocusChange(bool focused);

// Wraps the built-in archive as "data/base.pak" and mounts it with no prefix.
void mountBuiltinData();

// Mounts an open file as a permanent archive whose members open by their bare names; a file
// that no archive format accepts throws "can't open pak file".
void mountArchiveVFile(const qz::VFile &fl);

}  // namespace brindle
