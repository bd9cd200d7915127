/*
 * Keeps a non-owning pointer to the one current sound sink, initially null.
 */
#include "game/sinks/sound.h"

namespace brindle {

namespace {
SoundSink *currentSoundSink = nullptr;
}

void setSoundSink(SoundSink *sink) { currentSoundSink = sink; }
SoundSink *soundSink() { return currentSoundSink; }

}  // namespace brindle
