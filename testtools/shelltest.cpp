// shelltest: the window shell with a test scene, started the way the game starts it. Its
// command-line arguments become console commands ("shelltest +quit" opens and closes the
// window; "shelltest '+echo hi' +quit" prints hi). Ctrl+Q quits, Alt+` opens the console.
// The scene: a dark blue field with an orange rectangle, and a frame counter written to the
// console once a second.

#include <cstdio>
#include <exception>
#include <string>

#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcon.h"
#include "qz/startup/startup.h"
#include "qz/sys/gl.h"

namespace {

uint32_t frames = 0;

void drawScene() {
  const int w = qz::glconWindow->width(), h = qz::glconWindow->height();
  glViewport(0, 0, w, h);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1.0f, 0.5f, 0.0f);
  glRectf(w * 0.25f, h * 0.25f, w * 0.75f, h * 0.75f);
}

}  // namespace

int main(int argc, char **argv) {
  try {
    qz::startEngine({.sound = false});

    qz::glconShowKey = "M-Grave";
    qz::glconSetFPS(20);
    qz::conRunQueue(262144);
    qz::conProcessArgs(argc, argv);
    qz::conRunQueue(262144);

    qz::glconHookRedraw = drawScene;
    qz::glconHookNextFrame = [] {
      if (++frames % 20 == 0) qz::conwriteln("frame ", frames);
    };
    qz::glconHookKey = [](const qz::KeyEvent &ev) {
      if (ev.pressed && qz::keyNameMatch(ev, "C-Q")) qz::concmd("quit");
    };
    qz::glconRunGLWindow(960, 600, "Orvane's Brindlecap", "BRINDLECAP");
    // SDL is left running: SDL_Quit would unload Mesa, whose leftovers the sanitizer build
    // could then no longer tell apart from our own.
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
