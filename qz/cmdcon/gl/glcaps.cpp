/*
 * Reads the version, renderer and extension strings of the current OpenGL context, turns them into
 * flags and entry points, and refuses a context that lacks what the caller needs.
 * glcapsLoadCurrent() drives it: parse, derive flags, check the needs, and only then look up
 * functions, dropping a flag whose function is not found. It fills a local object that replaces
 * the shared one last, so a refused context leaves glCaps() as it was. Parsing, flag derivation
 * and the missing-needs text make no GL calls.
 */
#include "qz/cmdcon/gl/glcaps.h"

#include <algorithm>
#include <stdexcept>

#include "qz/sys/gl.h"

namespace qz {

namespace {
GLCaps caps;

constexpr GLRequirement kOverlayNeeds[] = {
    {1, 2, "GL_EXT_bgra", "the console overlay's BGRA texture uploads"},
};

std::string glString(GLenum name) {
  const GLubyte *s = glGetString(name);
  return s ? std::string(reinterpret_cast<const char *>(s)) : std::string();
}

template <typename Fn> Fn lookup(const char *name) {
  return reinterpret_cast<Fn>(sysGLProcAddress(name));
}
}  // namespace

// False can leave the outputs half written: "4.x" gives 4 and 0, so the caller has to reset both.
bool parseGLVersion(std::string_view text, int &major, int &minor) {
  size_t i = 0;
  auto number = [&](int &out) {
    size_t start = i;
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Capping after each digit keeps v * 10 + 9 near a million, within even a 32-bit long.
      v = std::min(v * 10 + (text[i] - '0'), 100000L);  // absurd lengths saturate
      ++i;
    }
    out = static_cast<int>(v);
    return i > start;
  };
  if (!number(major)) return false;
  if (i >= text.size() || text[i] != '.') return false;
  ++i;
  return number(minor);
}

bool extensionListHas(std::string_view list, std::string_view name) {
  if (name.empty()) return false;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(' ', pos);
    if (end == std::string_view::npos) end = list.size();
    // Whole words are compared, so a longer name that begins with the wanted one does not count.
    if (list.substr(pos, end - pos) == name) return true;
    pos = end + 1;
  }
  return false;
}

bool GLCaps::hasExtension(std::string_view name) const { return extensionListHas(extensions, name); }

void glcapsDeriveFlags(GLCaps &c) {
  c.bgra = c.atLeast(1, 2) || c.hasExtension("GL_EXT_bgra");
  c.multitexture = c.atLeast(1, 3) || c.hasExtension("GL_ARB_multitexture");
  c.shaders = c.atLeast(2, 0);
  c.framebuffers = c.atLeast(3, 0) || c.hasExtension("GL_ARB_framebuffer_object");
  c.imaging = c.hasExtension("GL_ARB_imaging");
  c.pixelBuffers = c.atLeast(2, 1) || c.hasExtension("GL_ARB_pixel_buffer_object");
}

std::string glcapsMissing(const GLCaps &c, std::span<const GLRequirement> needs) {
  std::string msg;
  if (c.coreProfile) {
    msg = "an OpenGL compatibility profile is needed for fixed-function drawing; this context has a core profile";
  }
  for (const GLRequirement &n : needs) {
    if (c.atLeast(n.major, n.minor) || (!n.extension.empty() && c.hasExtension(n.extension))) continue;
    if (!msg.empty()) msg += '\n';
    msg += "OpenGL " + std::to_string(n.major) + "." + std::to_string(n.minor);
    if (!n.extension.empty()) msg += " or " + std::string(n.extension);
    msg += " is needed for " + std::string(n.what) + "; this context has OpenGL ";
    msg += c.version.empty() ? std::string("(unknown version)") : c.version;
    if (!c.renderer.empty()) msg += " on " + c.renderer;
  }
  return msg;
}

std::span<const GLRequirement> glconOverlayNeeds() { return kOverlayNeeds; }

void glcapsLoadCurrent(std::span<const GLRequirement> needs) {
  GLCaps c;
  c.version = glString(GL_VERSION);
  c.renderer = glString(GL_RENDERER);
  c.extensions = glString(GL_EXTENSIONS);
  if (!parseGLVersion(c.version, c.major, c.minor)) {
    // With 0.0 each version test in the flags fails, and they can come from extensions alone.
    c.major = 0;
    c.minor = 0;
  }
  glcapsDeriveFlags(c);
  // The profile mask exists from OpenGL 3.2 on; asking an older context for it is a GL error.
  if (c.atLeast(3, 2)) {
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    c.coreProfile = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  }
  std::string missing = glcapsMissing(c, needs);
  if (!missing.empty()) throw std::runtime_error(missing);

  if (c.shaders) {
    c.useProgram = lookup<GLCaps::UseProgramFn>("glUseProgram");
    c.shaders = c.useProgram != nullptr;
  }
  if (c.framebuffers) {
    // GL_ARB_framebuffer_object uses the core names without a suffix, so one name fits both ways
    // of having it.
    c.bindFramebuffer = lookup<GLCaps::BindFramebufferFn>("glBindFramebuffer");
    c.framebuffers = c.bindFramebuffer != nullptr;
  }
  if (c.pixelBuffers) {
    // OpenGL 1.4 with the pixel buffer extension gets the ARB name, 1.5 and later the core one.
    c.bindBuffer = lookup<GLCaps::BindBufferFn>(c.atLeast(1, 5) ? "glBindBuffer" : "glBindBufferARB");
    c.pixelBuffers = c.bindBuffer != nullptr;
  }
  if (c.multitexture) {
    c.activeTexture = lookup<GLCaps::ActiveTextureFn>(c.atLeast(1, 3) ? "glActiveTexture" : "glActiveTextureARB");
    c.multitexture = c.activeTexture != nullptr;
  }
  caps = std::move(c);
}

const GLCaps &glCaps() { return caps; }

}  // namespace qz
