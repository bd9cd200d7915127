/*
 * Runs the modules' start-up functions in a fixed order and keeps one bit per part in a shared
 * mask, so that a repeated call fills in only what is missing. The hooks bypass the mask and run
 * on each call that supplies them.
 */
#include "qz/startup/startup.h"

#include "music/music.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/pxclock/pxclock.h"
#include "qz/vfs/arc/feararch.h"
#include "qz/vfs/arc/kengrp.h"
#include "qz/vfs/arc/q1pak.h"
#include "qz/vfs/arc/wad.h"
#include "qz/vfs/arc/zip.h"
#include "qz/vfs/vfs.h"

namespace qz {

namespace {

// The parts already running; some start-ups (a detector's registration) must not run twice.
enum Part : unsigned {
  kVfs = 1u << 0,
  kZip = 1u << 1,
  kGrp = 1u << 2,
  kWad = 1u << 3,
  kPak = 1u << 4,
  kLtar = 1u << 5,
  kClockAndConsole = 1u << 6,
  kShell = 1u << 7,
  kStdStreams = 1u << 8,
  kSound = 1u << 9,
};
unsigned started = 0;

void startOnce(bool wanted, Part part, void (*startup)()) {
  if (!wanted || (started & part)) return;
  startup();
  // Marked only after the start-up returns: a part that throws stays unmarked, and a later call
  // tries it again.
  started |= part;
}

void runHook(const std::function<void()> &hook) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (hook) hook();
}

}  // namespace

void startEngine(const StartupOptions &o) {
  startOnce(true, kVfs, vfsStartup);
  startOnce(o.zip, kZip, zipStartup);
  startOnce(o.grp, kGrp, grpStartup);
  startOnce(o.wad, kWad, wadStartup);
  startOnce(o.pak, kPak, pakStartup);
  startOnce(o.ltar, kLtar, ltarStartup);
  // Clock and console share one bit, so if conStartup throws, a later call runs both again.
  startOnce(true, kClockAndConsole, [] {
    pxclockStartup();
    conStartup();
  });
  startOnce(o.shell, kShell, glconStartup);
  startOnce(true, kStdStreams, vfsStartupStdStreams);
  runHook(o.gameBeforeSound);
  startOnce(o.sound, kSound, music::musicStartup);
  runHook(o.gameAfterSound);
}

}  // namespace qz
