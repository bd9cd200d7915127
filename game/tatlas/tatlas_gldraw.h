#pragma once
// The draw sink of the game's window: every call of the game's draw interface as OpenGL
// fixed-function drawing in the 2D set-up (orthographic, y down, scaled by 3 so the game draws
// in its 320 by 200 logical screen). Pictures are textured quads from their atlas's texture.
//
// Rules: main thread only, with the window's GL context current; this and the atlas upload
// are the only OpenGL code of the game.

#include "game/sinks/draw.h"

namespace brindle {

class GLDrawSink : public DrawSink {
public:
  void clear() override;
  void picture(const AtlasItem &item, int x, int y, uint32_t colour, Blend blend) override;
  void fillRect(int x, int y, int w, int h, uint32_t colour) override;
  void beginFrame(int w, int h) override;
  void uploadAtlases() override;
  void pictureChanged(const AtlasItem &item) override;
};

}  // namespace brindle
