/*
 * Keeps a non-owning pointer to the one current draw sink, initially null.
 */
#include "game/sinks/draw.h"

namespace brindle {

namespace {
DrawSink *currentDrawSink = nullptr;
}

void setDrawSink(DrawSink *sink) { currentDrawSink = sink; }
DrawSink *drawSink() { return currentDrawSink; }

}  // namespace brindle
