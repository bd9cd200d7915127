#pragma once
// What the game draws, as a handful of calls on a sink. Game logic (map, entities, HUD,
// phases) never talks to OpenGL: it asks the current DrawSink to clear the screen, to put an
// atlas picture at a position, or to fill a rectangle, all in the 320 by 200 logical screen
// with y pointing down. Three sinks implement it: the OpenGL one of the game's window, a
// recording sink that tests compare as lists of calls, and a software renderer that paints a
// 320 by 200 RGBA picture (brindlesim's frames and the tests' screenshots).
//
// Rules: one sink is current at a time (setDrawSink); drawing with none installed draws
// nothing. Sinks are used on the main thread only. Colours are pixel words as in the atlas
// (red in bits 0..7, alpha in 24..31); kWhite leaves a picture's colours as they are.

#include <cstdint>

namespace brindle {

struct AtlasItem;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

enum class Blend : uint8_t {
  Off,    // source replaces the screen, alpha ignored
  Alpha,  // source alpha, one minus source alpha
};

class DrawSink {
public:
  virtual ~DrawSink() = default;
  // The whole screen to transparent black (the GL path clears colour, depth and stencil).
  virtual void clear() = 0;
  // The item as a quad of its own size with its top-left corner at (x, y), each texel
  // multiplied by `colour`.
  virtual void picture(const AtlasItem &item, int x, int y, uint32_t colour, Blend blend) = 0;
  // An untextured rectangle, blending off.
  virtual void fillRect(int x, int y, int w, int h, uint32_t colour) = 0;

  // The start of a redraw of a window of w by h pixels: the GL path sets up the 2D projection
  // scaled to the logical screen. Nothing is cleared.
  virtual void beginFrame(int w, int h) { (void)w, (void)h; }
  // Once, after every picture has been added to the atlas (the GL path creates the textures).
  virtual void uploadAtlases() {}
  // A picture's pixels changed in memory (the GL path uploads its atlas again).
  virtual void pictureChanged(const AtlasItem &item) { (void)item; }
};

// The current sink; null draws nothing. The caller keeps ownership.
void setDrawSink(DrawSink *sink);
DrawSink *drawSink();

}  // namespace brindle
