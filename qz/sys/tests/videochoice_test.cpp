// The choice of video from the environment: which variables name a display or a driver, the
// Wayland socket a session without WAYLAND_DISPLAY still has, and the refusal's wording.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qz/sys/videochoice.h"

namespace {

struct Case {
  const char *what;
  std::map<std::string, std::string> env;
  std::vector<std::string> sockets;  // the paths that are sockets
  bool named;
  const char *refusal;  // when SDL's driver turns out not to show windows
};

TEST(VideoChoice, FromTheEnvironment) {
  const Case cases[] = {
      {"nothing", {}, {}, false, "no display: set DISPLAY"},
      {"empty values", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, {}, false,
       "no display: set DISPLAY"},
      {"X11", {{"DISPLAY", ":0"}}, {}, false, "no display: can't open DISPLAY=:0"},
      {"Wayland", {{"WAYLAND_DISPLAY", "wayland-1"}}, {}, false, "no display: can't open WAYLAND_DISPLAY=wayland-1"},
      {"both", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {}, false,
       "no display: can't open DISPLAY=:0 or WAYLAND_DISPLAY=wayland-1"},
      // A Wayland session that does not export WAYLAND_DISPLAY: its clients find wayland-0.
      {"default socket", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {"/run/user/1000/wayland-0"}, false,
       "no display: can't open /run/user/1000/wayland-0"},
      {"default socket, dir with slash", {{"XDG_RUNTIME_DIR", "/run/user/1000/"}}, {"/run/user/1000/wayland-0"}, false,
       "no display: can't open /run/user/1000/wayland-0"},
      {"X11 and the default socket", {{"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/u"}}, {"/run/u/wayland-0"}, false,
       "no display: can't open DISPLAY=:1 or /run/u/wayland-0"},
      {"runtime dir without the socket", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {}, false, "no display: set DISPLAY"},
      {"the socket without a runtime dir", {}, {"wayland-0", "/wayland-0"}, false, "no display: set DISPLAY"},
      // WAYLAND_DISPLAY names the one socket clients connect to; wayland-0 is not tried then.
      {"WAYLAND_DISPLAY over the default socket",
       {{"WAYLAND_DISPLAY", "wayland-2"}, {"XDG_RUNTIME_DIR", "/run/u"}},
       {"/run/u/wayland-0"},
       false,
       "no display: can't open WAYLAND_DISPLAY=wayland-2"},
      {"driver named", {{"SDL_VIDEODRIVER", "kmsdrm"}}, {}, true, "no display: set DISPLAY"},
      {"driver named with a display", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":0"}}, {}, true,
       "no display: can't open DISPLAY=:0"},
      // SDL 2 reads no SDL_VIDEO_DRIVER: it would fall back to a driver nobody sees.
      {"SDL_VIDEO_DRIVER", {{"SDL_VIDEO_DRIVER", "x11"}}, {}, false, "no display: set DISPLAY"},
      {"SDL_VIDEO_DRIVER with a display", {{"SDL_VIDEO_DRIVER", "offscreen"}, {"DISPLAY", ":0"}}, {}, false,
       "no display: can't open DISPLAY=:0"},
  };
  for (const Case &c : cases) {
    const qz::VideoChoice choice = qz::chooseVideo(
        [&](const char *var) -> const char * {
          const auto it = c.env.find(var);
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        [&](const std::string &path) {
          for (const std::string &s : c.sockets)
            if (s == path) return true;
          return false;
        });
    EXPECT_EQ(choice.driverNamed, c.named) << c.what;
    EXPECT_EQ(qz::noDisplayMessage(choice), c.refusal) << c.what;
    // Video starts when a driver is named or a display may be reached.
    const bool display = std::string(c.refusal) != "no display: set DISPLAY";
    EXPECT_EQ(choice.nothingToTry(), !c.named && !display) << c.what;
  }
}

}  // namespace
