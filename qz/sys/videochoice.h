#pragma once
// Whether SDL's video can show a window, judged from the environment before SDL starts. With
// no display to reach, SDL 2 still starts video on one of its last-resort drivers (KMSDRM,
// offscreen, dummy), where a window may open and run unseen; such a driver counts only when the
// user names it in SDL_VIDEODRIVER, the one variable SDL 2 reads for it. A display is an X
// server named in DISPLAY, a Wayland compositor named in WAYLAND_DISPLAY, or, with
// WAYLAND_DISPLAY unset, the socket every Wayland client falls back to,
// $XDG_RUNTIME_DIR/wayland-0. The environment and the socket test come in as functions, so the
// decision needs neither SDL nor a display.

#include <string>
#include <vector>

#include "qz/common/functionref.h"

namespace qz {

struct VideoChoice {
  bool driverNamed = false;           // SDL_VIDEODRIVER names a driver: used as it is
  std::vector<std::string> displays;  // the displays SDL may reach, as the refusal names them

  // Neither a named driver nor a display: video is not even started.
  bool nothingToTry() const { return !driverNamed && displays.empty(); }
};

// `env` gives a variable's value (null when unset); an empty value counts as unset.
// `isSocket` tells whether a path is a socket.
VideoChoice chooseVideo(FunctionRef<const char *(const char *)> env, FunctionRef<bool(const std::string &)> isSocket);

// The one-line refusal when no window can be seen: "no display: set DISPLAY" when there was
// nothing to try, otherwise "no display: can't open " and the displays joined by " or ".
std::string noDisplayMessage(const VideoChoice &choice);

}  // namespace qz
