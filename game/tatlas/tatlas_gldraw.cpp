/*
 * Draws pictures and filled rectangles with OpenGL immediate mode. Each drawing call sets the
 * blending, texturing and colour it needs, so calls may come in any order within a frame.
 * beginFrame has to set up the scaled coordinates first, and the items need their texture names
 * from the atlas upload.
 */
#include "game/tatlas/tatlas_gldraw.h"

#include "qz/sys/gl.h"

#include "game/tatlas/tatlas.h"
#include "qz/glbinds/utils.h"

namespace brindle {

namespace {
constexpr float kScreenScale = 3.0f;

// Red is the low byte: 0xFF40C0E0 gives red E0, green C0, blue 40 and alpha FF.
void setColour(uint32_t c) {
  glColor4ub(static_cast<GLubyte>(c), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c >> 16),
             static_cast<GLubyte>(c >> 24));
}
}  // namespace

void GLDrawSink::clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

void GLDrawSink::picture(const AtlasItem &item, int x, int y, uint32_t colour, Blend blend) {
  setColour(colour);
  if (blend == Blend::Alpha) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, item.texid);
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = x0 + static_cast<float>(item.rect.w), y1 = y0 + static_cast<float>(item.rect.h);
  glBegin(GL_QUADS);
  glTexCoord2f(item.uv.x0, item.uv.y0);
  glVertex2f(x0, y0);
  glTexCoord2f(item.uv.x1, item.uv.y0);
  glVertex2f(x1, y0);
  glTexCoord2f(item.uv.x1, item.uv.y1);
  glVertex2f(x1, y1);
  glTexCoord2f(item.uv.x0, item.uv.y1);
  glVertex2f(x0, y1);
  glEnd();
}

void GLDrawSink::fillRect(int x, int y, int w, int h, uint32_t colour) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  setColour(colour);
  glBegin(GL_QUADS);
  glVertex2i(x, y);
  glVertex2i(x + w, y);
  glVertex2i(x + w, y + h);
  glVertex2i(x, y + h);
  glEnd();
  // Back to white, so that textured drawing which sets no colour isn't tinted.
  glColor4f(1, 1, 1, 1);
}

void GLDrawSink::beginFrame(int w, int h) {
  qz::oglSetup2D(w, h);
  glMatrixMode(GL_MODELVIEW);
  // The scale multiplies the current matrix, so it must follow the set-up.
  glScalef(kScreenScale, kScreenScale, 1.0f);
}

void GLDrawSink::uploadAtlases() { brindle::uploadAtlases(); }

void GLDrawSink::pictureChanged(const AtlasItem &item) {
  if (item.atlas) item.atlas->updateTexture();
}

}  // namespace brindle
