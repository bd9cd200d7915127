// conrun: starts the file system and the console as the game does, turns its command-line
// arguments into console commands, runs them and exits. Tests drive it to check console
// text end to end.

#include <cstdio>
#include <exception>

#include "qz/cmdcon/cmdcon.h"
#include "qz/startup/startup.h"

int main(int argc, char **argv) {
  try {
    // The game's start-up without its window: every archive format, the console, sound.
    qz::startEngine({.shell = false});

    qz::conRunQueue(262144);
    qz::conProcessArgs(argc, argv);
    qz::conRunQueue(262144);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
