// conrun: starts the file system and the console as the game does, turns its command-line
// arguments into console commands, runs them and exits. Tests drive it to check console
// text end to end.

#include <cstdio>
#include <exception>

#include "music/music.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/vfs/arc/zip.h"
#include "qz/vfs/vfs.h"

int main(int argc, char **argv) {
  try {
    // Start-up in the program's order, one module per line.
    qz::vfsStartup();
    qz::zipStartup();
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
