#pragma once
// What the current OpenGL context offers, read once when the window's context is made.
// Entry points beyond OpenGL 1.1 come from the toolkit's lookup by name, which on GLX returns
// an address even for a function the driver lacks, so each is taken only when the version or
// an extension promises it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qz {

struct GLCaps {
  int major = 0, minor = 0;
  std::string version, renderer, extensions;
  bool bgra = false;          // GL_BGRA uploads
  bool shaders = false;       // a current program to save and clear
  bool framebuffers = false;  // separate read and draw framebuffer bindings
  bool imaging = false;       // the colour matrix stack (ARB_imaging)
  bool pixelBuffers = false;  // a pixel unpack buffer binding that would redirect uploads
  bool multitexture = false;  // texture units
  bool coreProfile = false;   // no fixed-function drawing at all

  using UseProgramFn = void (*)(unsigned int);
  using BindFramebufferFn = void (*)(unsigned int, unsigned int);
  using BindBufferFn = void (*)(unsigned int, unsigned int);
  using ActiveTextureFn = void (*)(unsigned int);
  UseProgramFn useProgram = nullptr;
  BindFramebufferFn bindFramebuffer = nullptr;
  BindBufferFn bindBuffer = nullptr;
  ActiveTextureFn activeTexture = nullptr;

  bool atLeast(int maj, int min) const { return major > maj || (major == maj && minor >= min); }
  bool hasExtension(std::string_view name) const;
};

// A need of the program: OpenGL `major`.`minor`, or else the extension (may be empty).
struct GLRequirement {
  int major, minor;
  std::string_view extension;
  std::string_view what;  // what it is needed for, for the message
};

// "4.5 (Compatibility Profile) Mesa 22.3.6" -> 4, 5. False when no version number leads.
bool parseGLVersion(std::string_view text, int &major, int &minor);
// Whether a blank-separated extension list holds exactly `name`.
bool extensionListHas(std::string_view list, std::string_view name);
// Fills the flags from the version and extensions (no GL calls).
void glcapsDeriveFlags(GLCaps &caps);
// Empty when every requirement is met; otherwise one line naming each one that is missing.
std::string glcapsMissing(const GLCaps &caps, std::span<const GLRequirement> needs);

// The requirements of the console overlay.
std::span<const GLRequirement> glconOverlayNeeds();

// Reads the current context (version, extensions, entry points) into glCaps().
// Throws std::runtime_error naming what is missing from `needs`.
void glcapsLoadCurrent(std::span<const GLRequirement> needs);
const GLCaps &glCaps();

}  // namespace qz
