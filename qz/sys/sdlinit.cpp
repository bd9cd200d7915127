#include "qz/sys/sdlinit.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qz {

namespace {
unsigned runningParts = 0;
std::atomic<bool> audioFallback{false};
std::string videoFailure;

// With no display to reach, SDL still starts video on one of its last-resort drivers (KMSDRM,
// offscreen, dummy), where a window may open and run unseen; those count only when the user
// names a driver.
bool videoDriverShowsWindows(const char *name) {
  return name != nullptr && (SDL_strcasecmp(name, "x11") == 0 || SDL_strcasecmp(name, "wayland") == 0);
}

const char *nonEmptyEnv(const char *var) {
  const char *v = SDL_getenv(var);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// SDL_VIDEODRIVER (the hint, which the environment sets too) or SDL's older SDL_VIDEO_DRIVER.
bool videoDriverNamed() {
  const char *hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return (hint != nullptr && *hint != '\0') || nonEmptyEnv("SDL_VIDEO_DRIVER") != nullptr;
}

void startVideo() {
  videoFailure.clear();
  const bool named = videoDriverNamed();
  const char *x11 = nonEmptyEnv("DISPLAY");
  const char *wayland = nonEmptyEnv("WAYLAND_DISPLAY");
  // Not even tried: the Wayland client library would print its own complaint first.
  if (!named && x11 == nullptr && wayland == nullptr) {
    videoFailure = "no display: set DISPLAY";
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    videoFailure = std::string("can't start SDL video: ") + SDL_GetError();
    return;
  }
  if (!named && !videoDriverShowsWindows(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    videoFailure = "no display: can't open";
    if (x11 != nullptr) videoFailure += std::string(" DISPLAY=") + x11;
    if (wayland != nullptr) videoFailure += std::string(x11 != nullptr ? " or" : "") + " WAYLAND_DISPLAY=" + wayland;
    return;
  }
  runningParts |= kSdlVideo;
}
}  // namespace

unsigned sdlStartup(unsigned parts) {
  if (runningParts == 0) {
    // SDL reads the class name when its video subsystem starts; a user's own setting wins.
    setenv("SDL_VIDEO_X11_WMCLASS", "BRINDLECAP", 0);
    SDL_SetMainReady();
  }
  if ((parts & kSdlVideo) && !(runningParts & kSdlVideo)) startVideo();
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

const std::string &sdlVideoFailure() { return videoFailure; }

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
  videoFailure.clear();
}

}  // namespace qz
