// The atlases' GPU side and their PNG dumps.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/tatlas/png.h"
#include "game/tatlas/tatlas.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/cmdcon/gl/glcaps.h"
#include "qz/common/fatal.h"
#include "qz/glbinds/utils.h"
#include "qz/sys/gl.h"

namespace brindle {

namespace {

constexpr uint32_t kFreeFrame = 0x00FF00FFu;  // magenta

// Re-uploads address the texture by name where the context allows it, so the drawing code's
// binding is not touched; older contexts bind and restore instead.
constexpr qz::GLRequirement kAtlasNeeds[] = {
    {4, 5, "GL_ARB_direct_state_access", "uploading atlas pixels by texture name"},
};

// The named upload when the context has direct state access, else null (and the caller binds).
PFNGLTEXTURESUBIMAGE2DPROC textureSubImage2D() {
  static bool probed = false;
  static PFNGLTEXTURESUBIMAGE2DPROC fn = nullptr;
  if (probed) return fn;
  probed = true;
  if (qz::glcapsMissing(qz::glCaps(), kAtlasNeeds).empty())
    fn = reinterpret_cast<PFNGLTEXTURESUBIMAGE2DPROC>(qz::sysGLProcAddress("glTextureSubImage2D"));
  return fn;
}

}  // namespace

unsigned TexAtlas::createTexture() {
  freeTexture();
  const unsigned tex = qz::oglCreateTexture(width, height, pixels.data());
  if (tex == 0) {
    qz::conwriteln("can't create atlas texture");
    return 0;
  }
  texid = tex;
  return tex;
}

void TexAtlas::freeTexture() {
  if (texid == 0) return;
  const GLuint tex = texid;
  glDeleteTextures(1, &tex);
  texid = 0;
}

void TexAtlas::updateTexture() {
  if (dbgAtlasRect) {
    for (const Rect &r : freeRects) drawFrame(r.x, r.y, r.w, r.h, kFreeFrame);
  }
  if (texid == 0) {
    createTexture();
    return;
  }
  if (PFNGLTEXTURESUBIMAGE2DPROC named = textureSubImage2D()) {
    named(texid, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return;
  }
  // Without direct state access: bind, upload, and give the drawing code its binding back.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texid);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void uploadAtlases() {
  for (TexAtlas &a : atlases) {
    if (a.createTexture() == 0) throw std::runtime_error("can't load atlas texture to GPU");
  }
  for (auto &[name, item] : atlasItems) {
    QZ_ASSERT(item.atlasIndex >= 0 && static_cast<size_t>(item.atlasIndex) < atlases.size(), "wtf?!");
    item.texid = atlases[static_cast<size_t>(item.atlasIndex)].texid;
  }
}

void atlasSavePngs() {
  for (size_t i = 0; i < atlases.size(); ++i) {
    const TexAtlas &a = atlases[i];
    char fileName[32];
    std::snprintf(fileName, sizeof fileName, "z_%02u.png", static_cast<unsigned>(i));
    qz::conwriteln("writing '", std::string(fileName), "'");
    try {
      writePngFile(fileName, a.pixels, a.width, a.height, false);
    } catch (const std::runtime_error &) {
      qz::conwriteln("can't write '", std::string(fileName), "'");
    }
  }
}

}  // namespace brindle
