#pragma once
// SDL is brought up once, on the main thread, before the audio thread or the window exist.

#include <string>

namespace qz {

enum SdlPart : unsigned {
  kSdlVideo = 1u,  // window, OpenGL context, events, timers
  kSdlAudio = 2u,  // PCM output
};

// Sets the environment SDL reads at initialisation (the X11 window class), then starts the
// parts asked for that are not running yet. Audio that cannot start on the default driver
// starts on SDL's "dummy" driver instead, so the game keeps its pace without a sound card.
// Video starts only where a window can be seen (X11, Wayland) unless the user names a
// driver in SDL_VIDEODRIVER. Returns the parts that are running afterwards. Call on the main
// thread only.
unsigned sdlStartup(unsigned parts);

// Why the last start of video failed, as one line ("no display: set DISPLAY"); empty when it
// did not fail.
const std::string &sdlVideoFailure();

// True when audio runs on the silent "dummy" driver because no real one could start.
bool sdlAudioIsFallback();

// For an audio output whose default device cannot be opened: switches SDL's audio to the
// "dummy" driver. Returns false when it already runs there or cannot switch. Any thread.
bool sdlAudioUseDummy();

// Stops every part started here (at the very end of the program).
void sdlShutdown();

}  // namespace qz
