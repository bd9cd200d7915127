#pragma once
// The engine's start-up: every module's own start-up function, called in the one order the
// modules depend on, so that no program or test keeps a copy of the sequence.
//
//   the file system's lock          vfsStartup
//   the archive formats chosen      zipStartup, grpStartup, wadStartup, pakStartup, ltarStartup
//   the clock                       pxclockStartup
//   the console                     conStartup (its lock, buffer, commands and variables)
//   the window shell, if chosen     glconStartup ("c_togglekey", "r_fps", the overlay's, "quit")
//   the standard streams as files   vfsStartupStdStreams
//   the game's hook before sound    gameBeforeSound (the texture atlas)
//   sound, if chosen                music::musicStartup ("snd_music", "snd_sound")
//   the game's hook after sound     gameAfterSound (the map and entity modules)
//
// Main thread only, before any other engine call. Each engine part starts once per process: a
// later call starts only the parts it asks for that are not running yet (in the same order),
// and runs the hooks it is given. What a module start-up or a hook throws passes through; the
// parts started before it stay started.

#include <functional>

namespace qz {

struct StartupOptions {
  // The archive formats whose detectors are registered with the file system.
  bool zip = true;
  bool grp = true;
  bool wad = true;
  bool pak = true;  // PAK and SPAK
  bool ltar = true;
  // The window shell's console variables and commands (the window itself opens later).
  bool shell = true;
  // The sound module's console variables (the audio thread starts later, after loading).
  bool sound = true;
  // The game's own start-ups, run at their places in the order; empty ones are skipped.
  std::function<void()> gameBeforeSound = {};
  std::function<void()> gameAfterSound = {};
};

void startEngine(const StartupOptions &options);

}  // namespace qz
