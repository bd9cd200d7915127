/*
 * Sets up fixed-function OpenGL state for 2D drawing, creates textures without disturbing the
 * current binding, and rounds sizes up to powers of two by bit smearing.
 */
#include "qz/glbinds/utils.h"

#include "qz/sys/gl.h"

#include <initializer_list>

namespace qz {

void oglSetup2D(int w, int h) {
  glViewport(0, 0, w, h);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (GLenum cap : {GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_LIGHTING, GL_DITHER,
                     GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE})
    glDisable(cap);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Giving h as the bottom and 0 as the top turns y downwards, with one unit per viewport pixel.
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glColor4f(1, 1, 1, 1);
}

unsigned oglCreateTexture(int width, int height, const void *pixels) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex == 0) return 0;
  // The calls below act on the bound texture, so the caller's binding is saved here and restored
  // at the end.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const GLfloat border[4] = {0, 0, 0, 0};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return tex;
}

uint32_t nextPow2(uint32_t n) {
  // Smearing the top bit of n - 1 downwards gives one below the power; 0 - 1 smears to all
  // ones and wraps back to 0, which the caller's 1 for 0 takes care of.
  if (n == 0) return 1;
  // Keeps exact powers unchanged: 1024 becomes 1023 and returns to 1024, while 800 becomes 799,
  // smears to 1023 and gives 1024.
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

}  // namespace qz
