// brindlecap: the game in its window, with sound on the audio thread.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "game/sinks/draw.h"
#include "game/sinks/musicsink.h"
#include "game/sinks/sound.h"
#include "game/tatlas/tatlas_gldraw.h"
#include "game/x_brindlecap/game.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/sys/sdlinit.h"
#include "qz/vfs/error.h"

int main(int argc, char **argv) {
  try {
    brindle::gameStartup();
    // SDL's audio starts on the main thread, before the audio thread opens the device. Without
    // a window to show, the game stops here rather than run unseen.
    if (!(qz::sdlStartup(qz::kSdlVideo | qz::kSdlAudio) & qz::kSdlVideo)) {
      std::fprintf(stderr, "%s, or run build/brindlesim for the game without a window\n",
                   qz::sdlVideoFailure().c_str());
      qz::sdlShutdown();
      return 1;
    }
    brindle::GLDrawSink draw;
    brindle::MusicSoundSink sound;
    brindle::setDrawSink(&draw);
    brindle::setSoundSink(&sound);
    std::vector<std::string> args(argv, argv + argc);
    brindle::GameRun run;
    run.runWindow = [] { qz::glconRunGLWindow(960, 600, "Orvane's Brindlecap", "BRINDLECAP"); };
    const int status = brindle::gameMain(args, run);
    brindle::setDrawSink(nullptr);
    brindle::setSoundSink(nullptr);
    return status;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qz::errorChain(e).c_str());
    return 1;
  }
}
