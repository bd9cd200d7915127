#include "game/x_brindlecap/endphases.h"

#include "game/sinks/draw.h"

namespace brindle {

namespace {
void drawBlack() {
  if (DrawSink *sink = drawSink()) sink->clear();
}
}  // namespace

void PhaseEndStage::onDraw() { drawBlack(); }
void PhaseGameOver::onDraw() { drawBlack(); }
void PhaseVictory::onDraw() { drawBlack(); }

}  // namespace brindle
