#pragma once
// AY-3-8910 sound chip: three square-wave tone channels, a noise generator and an envelope
// generator at 1789773 Hz, stepped 16 chip clocks at a time. Every change of a channel's output
// level goes to that channel's band-limited synthesiser; the three share the music buffer.

#include <cstdint>
#include <span>

#include "qz/blipbuf/blipbuf.h"

namespace music {

inline constexpr uint32_t kAYClock = 1789773;
inline constexpr uint32_t kAYSampleRate = 44100;

class AYEmu {
public:
  static const int32_t levelTable[16];
  static const uint8_t regMasks[16];

  void reset();
  void writeReg(unsigned reg, unsigned value);
  // Runs the chip for the time of n output samples.
  void runSamples(int32_t n);
  void setupSynths(qz::BlipBuffer *buffer);

  uint8_t reg(unsigned r) const { return registers[r & 15]; }
  uint32_t tonePeriod(unsigned ch) const { return tonePeriods[ch]; }
  uint32_t noisePeriodValue() const { return noisePeriod; }
  uint32_t envelopePeriodValue() const { return envelopePeriod; }
  int32_t envelopeLevel() const { return envLevel; }
  int32_t noiseShift() const { return noiseShiftReg; }
  uint32_t clockTime() const { return clockTime_; }
  void setClockTime(uint32_t t) { clockTime_ = t; }
  // Forgets the levels last reported to the synthesisers and the synthesisers' own last
  // amplitude, so the next output starts from silence on both sides.
  void forgetLevels();
  qz::BlipSynthBase *synth(unsigned ch) const { return synths[ch]; }

private:
  void envelopeMove();

  uint32_t toneCounters[3] = {};
  int32_t toneBits[3] = {};
  uint32_t noiseCounter = 0;
  uint32_t tonePrescaler = 0;
  uint32_t envPrescaler = 0;
  uint32_t envStep = 0;
  uint32_t envCounter = 0;
  uint32_t tonePeriods[3] = {1, 1, 1};
  uint32_t noisePeriod = 0;
  uint32_t envelopePeriod = 0;
  uint8_t registers[16] = {};
  qz::BlipSynthBase *synths[3] = {};
  int32_t noiseShiftReg = 1;
  int32_t noiseOut = 0;
  int32_t firstCycle = 1;
  int32_t alternate = 0;
  int32_t envLevel = 15;
  uint32_t clockTime_ = 0;
  // Levels last handed to each synthesiser; kept across frames so a note-off at a frame's
  // first step is still reported.
  int32_t lastLevels[3] = {};
};

// The music side's one emulator and synthesis buffer (audio side only).
void ayInit();
void ayWriteReg(unsigned reg, unsigned value);
void ayRunFrame(int32_t n);
void ayReset();
// Reads at most half of `buffer` in samples from the music buffer, each to both channels;
// returns the number of 16-bit values written.
size_t blipReadStereo(std::span<int16_t> buffer);
qz::BlipBuffer *musicBlipBuffer();
AYEmu *ayEmu();

}  // namespace music
