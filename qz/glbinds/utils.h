#pragma once
// Small OpenGL helpers for the game's drawing.

#include <cstdint>

namespace qz {

// The frame's 2D start: a w by h viewport, an orthographic projection with y pointing down,
// the fixed-function switches off and blending prepared for straight alpha.
void oglSetup2D(int w, int h);

// The smallest power of two that is at least n (1 for 0); 0 above 2^31, where it wraps.
uint32_t nextPow2(uint32_t n);

}  // namespace qz
