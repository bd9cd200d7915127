/*
 * Emulates a sound chip with three tone channels, one noise source and one envelope, and feeds its
 * output to a band-limited sample buffer. ayInit must come first: it creates the shared chip and
 * buffer and connects them through one synth per channel. After that, register writes set periods
 * and levels, ayRunFrame advances the chip and closes the frame in the buffer, and blipReadStereo
 * takes the samples out. Chip time is counted in clocks from the start of the current frame.
 */
#include "music/ayemu.h"

#include "qz/common/fatal.h"

namespace music {

// Output amplitudes for the 16 volume steps, indexed by a channel's fixed volume or by the
// envelope level.
const int32_t AYEmu::levelTable[16] = {0,    141,  210,  298,  434,  633,  868,  1402,
                                       1732, 2710, 3612, 4607, 5841, 7038, 8685, 10240};
// Bits kept by writeReg for each register: 0x1FF written to register 1 is stored as 0x0F.
const uint8_t AYEmu::regMasks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                     0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

namespace {
constexpr double kMusicTreble = -8.0;
constexpr int kMusicVolumePercent = 150;

// Created on first use and never destroyed: the device's callback may still run while the
// process exits.
AYEmu *gEmu = nullptr;
qz::BlipBuffer *gMusicBuffer = nullptr;
qz::BlipSynthBase *gSynths[3] = {};

bool setupBlipBuffer() {
  if (gMusicBuffer != nullptr) return true;
  auto *buf = new qz::BlipBuffer;
  buf->clockRate(kAYClock);
  buf->setSampleRate(kAYSampleRate, 250);
  buf->bassFreq(16);
  // On failure the global pointer stays null, so a later call tries again from the start.
  if (buf->bufferSize() <= 0) {
    delete buf;
    return false;
  }
  gMusicBuffer = buf;
  return true;
}
}  // namespace

void AYEmu::reset() {
  for (int c = 0; c < 3; ++c) {
    toneCounters[c] = 0;
    toneBits[c] = 0;
    tonePeriods[c] = 1;
  }
  noiseCounter = 0;
  tonePrescaler = 0;
  envPrescaler = 0;
  envStep = 0;
  envCounter = 0;
  noisePeriod = 0;
  envelopePeriod = 0;
  // The shift register must not start at 0: it would stay 0 for good and the noise output would
  // never change.
  noiseShiftReg = 1;
  noiseOut = 0;
  firstCycle = 1;
  alternate = 0;
  envLevel = 15;
  clockTime_ = 0;
  // Runs last so that the derived periods follow the cleared registers. Mixer value 0 switches
  // tone and noise on for each channel, yet the chip is silent because the volumes are 0 too.
  for (unsigned r = 0; r < 16; ++r) writeReg(r, 0);
}

// lastLevels and the synths' last amplitude are cleared together. If they disagreed, runSamples
// would skip a needed update or send a wrong step.
void AYEmu::forgetLevels() {
  for (int c = 0; c < 3; ++c) {
    lastLevels[c] = 0;
    if (synths[c] != nullptr) synths[c]->setLastAmp(0);
  }
}

void AYEmu::writeReg(unsigned reg, unsigned value) {
  reg &= 15;
  value &= regMasks[reg];
  registers[reg] = static_cast<uint8_t>(value);
  switch (reg) {
    case 0: case 1: case 2: case 3: case 4: case 5: {
      const unsigned ch = reg / 2;
      uint32_t period = (registers[ch * 2 + 1] & 0x0Fu) * 256u + registers[ch * 2];
      if (period == 0) period = 1;
      tonePeriods[ch] = period;
      // Keeps the counter near a shortened period. A counter of 950 with a new period of 100
      // becomes 950 % 200 = 150; left alone, it would flip the tone on each step until it had run
      // down.
      if (toneCounters[ch] >= period * 2) toneCounters[ch] %= period * 2;
      break;
    }
    case 6:
      noiseCounter = 0;
      noisePeriod = registers[6] & 0x1Fu;
      break;
    case 11: case 12:
      envelopePeriod = registers[12] * 256u + registers[11];
      break;
    // Any write here restarts the envelope, even with the same shape.
    case 13:
      envPrescaler = 0;
      envCounter = 0;
      envStep = 0;
      firstCycle = 1;
      alternate = 0;
      envLevel = (registers[13] & 4) ? 0 : 15;
      break;
    default:
      break;
  }
}

// One envelope move. A cycle has 16 moves, and the clamp makes the last one keep the end level.
// Shape 11 (continue, alternate, hold) falls from 15 to 0, then flips to 15 and stays there. Shape
// 10 reverses its direction after each cycle and gives a triangle.
void AYEmu::envelopeMove() {
  const unsigned shape = registers[13];
  const bool cont = shape & 8, attack = shape & 4, alt = shape & 2, hold = shape & 1;
  if (firstCycle || (cont && !hold)) {
    int32_t dir = attack ? 1 : -1;
    if (alternate) dir = -dir;
    int32_t lvl = envLevel + dir;
    envLevel = lvl < 0 ? 0 : (lvl > 15 ? 15 : lvl);
  }
  if (++envStep >= 16) {
    envStep -= 16;
    if (!cont) {
      envLevel = 0;
    } else if (hold) {
      if (firstCycle && alt) envLevel = envLevel == 0 ? 15 : 0;
    } else if (alt) {
      alternate = !alternate;
    } else {
      envLevel = attack ? 0 : 15;
    }
    firstCycle = 0;
  }
}

void AYEmu::runSamples(int32_t n) {
  if (n < 1) return;
  // Widened to 64 bits before the multiplication, so a large n does not overflow.
  const uint64_t end = clockTime_ + static_cast<uint64_t>(n) * kAYClock / kAYSampleRate;
  // Registers only change between frames: decode the mixer and level settings once.
  const unsigned mixer = registers[7];
  bool toneOn[3], noiseOn[3], useEnv[3];
  int32_t fixedLevel[3];
  for (int c = 0; c < 3; ++c) {
    // Mixer bits are active low: a clear bit switches the tone or noise on.
    toneOn[c] = !(mixer & (1u << c));
    noiseOn[c] = !(mixer & (8u << c));
    useEnv[c] = (registers[8 + c] & 0x10) != 0;
    fixedLevel[c] = levelTable[registers[8 + c] & 0x0F];
  }
  const uint32_t noiseStep = noisePeriod == 0 ? 1 : noisePeriod;

  while (clockTime_ < end) {
    const int32_t envAmp = levelTable[envLevel];

    // Envelope: exactly one tick per step (the prescaler gains 16 and loses 16). A zero period
    // moves once, as a period of 1 would.
    ++envCounter;
    if (envelopePeriod == 0) {
      envCounter = 0;
      envelopeMove();
    } else {
      while (envCounter >= envelopePeriod) {
        envCounter -= envelopePeriod;
        envelopeMove();
      }
    }

    // Two tone ticks per step: the prescaler gains 16 and keeps its remainder mod 8.
    constexpr uint32_t toneTicks = 2;
    for (int c = 0; c < 3; ++c) {
      const int32_t level = useEnv[c] ? envAmp : fixedLevel[c];
      int32_t out = level;
      if (toneOn[c]) {
        // With period 100 the output flips every 50 steps, or 800 clocks, so a full wave takes
        // 1600.
        toneCounters[c] += toneTicks;
        if (toneCounters[c] >= tonePeriods[c]) {
          toneCounters[c] -= tonePeriods[c];
          toneBits[c] = !toneBits[c];
        }
        out = (level != 0 && toneBits[c]) ? level : 0;
      }
      if (noiseOn[c] && noiseOut) out = 0;
      // The synth takes changes of level, not samples, so a steady output costs nothing.
      if (out != lastLevels[c]) {
        synths[c]->update(clockTime_, out);
        lastLevels[c] = out;
      }
    }

    // Noise: one envelope tick per step; a zero period shifts once, as a period of 1 would.
    if (++noiseCounter >= noiseStep) {
      noiseCounter -= noiseStep;
      // The noise output flips only when the two lowest bits differ, and this is tested before the
      // register shifts.
      if ((noiseShiftReg ^ (noiseShiftReg >> 1)) & 1) noiseOut = !noiseOut;
      if (noiseShiftReg & 1) noiseShiftReg ^= 0x24000;
      noiseShiftReg >>= 1;
    }

    clockTime_ += 16;
  }
}

void AYEmu::setupSynths(qz::BlipBuffer *buffer) {
  double volume = kMusicVolumePercent;
  if (volume < 0) volume = 0;
  if (volume > 400) volume = 400;
  for (int c = 0; c < 3; ++c) {
    if (gSynths[c] == nullptr) gSynths[c] = new qz::BlipSynthBase;
    synths[c] = gSynths[c];
    synths[c]->setup(kMusicTreble, volume / 100.0);
    synths[c]->output(buffer);
  }
}

// Can be called again: chip, buffer and synths are reused, and only the sound state starts afresh.
void ayInit() {
  if (gEmu == nullptr) gEmu = new AYEmu;
  QZ_ASSERT(setupBlipBuffer(), "cannot initialize blip buffers");
  gEmu->setupSynths(gMusicBuffer);
  gEmu->reset();
  gEmu->forgetLevels();
}

void ayWriteReg(unsigned reg, unsigned value) {
  if (gEmu) gEmu->writeReg(reg, value);
}

void ayRunFrame(int32_t n) {
  if (!gEmu) return;
  gEmu->runSamples(n);
  // Closing the frame and returning the clock to 0 belong together, because the next updates are
  // timed from the new frame's start. A call that ran nothing closes no frame.
  if (gEmu->clockTime() != 0) {
    gMusicBuffer->endFrame(gEmu->clockTime());
    gEmu->setClockTime(0);
  }
}

void ayReset() {
  if (gEmu) {
    gEmu->reset();
    gEmu->forgetLevels();
  }
  // Drops samples already rendered but not yet read, so the old sound does not linger.
  if (gMusicBuffer) gMusicBuffer->clear();
}

size_t blipReadStereo(std::span<int16_t> buffer) {
  if (!gMusicBuffer) return 0;
  // The buffer holds interleaved pairs, so the limit is half its size, and the count is doubled on
  // return: 500 pairs give 1000.
  const int32_t max = static_cast<int32_t>(buffer.size() / 2);
  return static_cast<size_t>(gMusicBuffer->readSamples(buffer.data(), max)) * 2;
}

qz::BlipBuffer *musicBlipBuffer() { return gMusicBuffer; }
AYEmu *ayEmu() { return gEmu; }

}  // namespace music
