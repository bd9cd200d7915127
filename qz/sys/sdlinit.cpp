/*
 * Starts SDL's subsystems on request and records in runningParts the ones that came up, so a
 * repeated sdlStartup tries only what is missing. Video goes through startVideo, which consults
 * chooseVideo before touching SDL and leaves its reason in videoFailure when it gives up. Audio
 * has a second chance on the dummy driver, remembered in audioFallback. sdlShutdown puts all three
 * back to their initial state.
 */
#include "qz/sys/sdlinit.h"

#include <SDL.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qz/sys/videochoice.h"

namespace qz {

namespace {
unsigned runningParts = 0;
// Atomic because sdlAudioUseDummy may set it from any thread while another reads it.
std::atomic<bool> audioFallback{false};
std::string videoFailure;

// The drivers that show a window; any other that SDL falls back to unasked runs unseen.
bool videoDriverShowsWindows(const char *name) {
  return name != nullptr && (SDL_strcasecmp(name, "x11") == 0 || SDL_strcasecmp(name, "wayland") == 0);
}

void startVideo() {
  videoFailure.clear();
  const VideoChoice choice = chooseVideo([](const char *var) { return SDL_getenv(var); },
                                         [](const std::string &path) {
                                           struct stat st {};
                                           return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
                                         });
  // Not even tried: the Wayland client library would print its own complaint first.
  if (choice.nothingToTry()) {
    videoFailure = noDisplayMessage(choice);
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    videoFailure = std::string("can't start SDL video: ") + SDL_GetError();
    return;
  }
  // A successful start is not enough, since SDL may have settled on a driver without a visible
  // window. With DISPLAY=:0 but SDL on "offscreen", video is stopped again and the failure reads
  // "no display: can't open DISPLAY=:0".
  if (!choice.driverNamed && !videoDriverShowsWindows(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    videoFailure = noDisplayMessage(choice);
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
    // The retry overwrites SDL_AUDIODRIVER, even a value the user set; if it fails too, the audio
    // bit stays clear and a later call tries again.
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
