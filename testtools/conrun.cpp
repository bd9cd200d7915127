// conrun: starts the file system and the console as the game does, turns its command-line
// arguments into console commands, runs them and exits. Tests drive it to check console
// text end to end.

#include <cstdio>
#include <exception>

#include "music/music.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/vfs/arc/feararch.h"
#include "qz/vfs/arc/kengrp.h"
#include "qz/vfs/arc/q1pak.h"
#include "qz/vfs/arc/wad.h"
#include "qz/vfs/arc/zip.h"
#include "qz/vfs/vfs.h"

int main(int argc, char **argv) {
  try {
    // Start-up in the program's order, one module per line.
    qz::vfsStartup();
    qz::zipStartup();
    qz::grpStartup();
    qz::wadStartup();
    qz::pakStartup();
    qz::ltarStartup();
    qz::pxclockStartup();
    qz::conStartup();
    qz::vfsStartupStdStreams();
    musicStartup();

    qz::conRunQueue(262144);
    qz::conProcessArgs(argc, argv);
    qz::conRunQueue(262144);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
