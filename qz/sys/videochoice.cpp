/*
 * Collects the displays the environment points to, X before Wayland, and words the refusal from
 * that same list.
 */
#include "qz/sys/videochoice.h"

namespace qz {

VideoChoice chooseVideo(FunctionRef<const char *(const char *)> env, FunctionRef<bool(const std::string &)> isSocket) {
  auto value = [&](const char *var) -> std::string {
    const char *v = env(var);
    // Building a std::string from null is undefined, so an unset variable becomes an empty one
    // here.
    return v != nullptr ? v : "";
  };
  VideoChoice c;
  c.driverNamed = !value("SDL_VIDEODRIVER").empty();
  if (const std::string x11 = value("DISPLAY"); !x11.empty()) c.displays.push_back("DISPLAY=" + x11);
  if (const std::string wayland = value("WAYLAND_DISPLAY"); !wayland.empty()) {
    c.displays.push_back("WAYLAND_DISPLAY=" + wayland);
  } else if (std::string dir = value("XDG_RUNTIME_DIR"); !dir.empty()) {
    // "/run/u" and "/run/u/" both give "/run/u/wayland-0", listed only if a socket is there;
    // displays named by a variable are listed unchecked.
    if (dir.back() != '/') dir += '/';
    if (const std::string socket = dir + "wayland-0"; isSocket(socket)) c.displays.push_back(socket);
  }
  return c;
}

std::string noDisplayMessage(const VideoChoice &choice) {
  if (choice.displays.empty()) return "no display: set DISPLAY";
  std::string m = "no display: can't open";
  for (size_t i = 0; i < choice.displays.size(); ++i) m += (i == 0 ? " " : " or ") + choice.displays[i];
  return m;
}

}  // namespace qz
