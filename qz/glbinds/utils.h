#pragma once
// Small OpenGL helpers shared by everything that draws (the console overlay, the game): the
// frame's 2D set-up, texture sizes and texture creation. Main thread, with a current context;
// nothing here throws.

#include <cstdint>

namespace qz {

// The frame's 2D start: a w by h viewport, an orthographic projection with y pointing down,
// the fixed-function switches off and blending prepared for straight alpha.
void oglSetup2D(int w, int h);

// The smallest power of two that is at least n (1 for 0); 0 above 2^31, where it wraps.
uint32_t nextPow2(uint32_t n);

// A new 2D texture of width x height RGBA texels filled from `pixels` (bytes red, green, blue,
// alpha; null leaves the storage undefined), repeating, nearest-neighbour filtered, with a
// transparent border colour. The active unit's 2D binding is as before afterwards. 0 when
// OpenGL gives no texture name.
unsigned oglCreateTexture(int width, int height, const void *pixels);

}  // namespace qz
