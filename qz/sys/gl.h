#pragma once
// The OpenGL declarations for every module that draws: the system's GL header with its
// extension constants and function-pointer types, and the lookup of entry points past
// OpenGL 1.1, which are taken at run time once the context's version promises them.

#include <GL/gl.h>
#include <GL/glext.h>

namespace qz {

// The address of an OpenGL entry point of the current context; null when the toolkit has none
// (on GLX an address may come back for a function the driver lacks: check the version first).
void *sysGLProcAddress(const char *name);

}  // namespace qz
