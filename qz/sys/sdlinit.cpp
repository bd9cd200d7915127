#include "qz/sys/sdlinit.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {
unsigned runningParts = 0;
std::atomic<bool> audioFallback{false};
}  // namespace

unsigned sdlStartup(unsigned parts) {
  if (runningParts == 0) {
    // SDL reads the class name when its video subsystem starts; a user's own setting wins.
    setenv("SDL_VIDEO_X11_WMCLASS", "BRINDLECAP", 0);
    SDL_SetMainReady();
  }
  if ((parts & kSdlVideo) && !(runningParts & kSdlVideo)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0) runningParts |= kSdlVideo;
  }
  if ((parts & kSdlAudio) && !(runningParts & kSdlAudio)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      runningParts |= kSdlAudio;
    } else if (SDL_setenv("SDL_AUDIODRIVER", "dummy", 1) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      runningParts |= kSdlAudio;
      audioFallback = true;
    }
  }
  return runningParts;
}

bool sdlAudioIsFallback() { return audioFallback; }

bool sdlAudioUseDummy() {
  const char *cur = SDL_GetCurrentAudioDriver();
  if (cur != nullptr && std::strcmp(cur, "dummy") == 0) return false;
  if (SDL_AudioInit("dummy") != 0) return false;
  audioFallback = true;
  return true;
}

void sdlShutdown() {
  if (runningParts != 0) SDL_Quit();
  runningParts = 0;
  audioFallback = false;
}

}  // namespace qz
