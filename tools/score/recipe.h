// Parametric sound-effect recipes, rendered into the game's 8-bit, 6100 Hz bank.
//
// A recipe file holds one effect as layers, one line each, summed together:
//
//   length 120ms                 optional: the effect lasts at least this long
//   tone wave=square freq=1400:500 len=90ms amp=40 release=30ms
//   noise rate=5000:900 at=10ms len=60ms amp=24 decay=exp:5 seed=3
//
// Layer settings (times take "ms" or "s"; a bare number is milliseconds):
//   at=T len=T            start and length (len is required)
//   amp=A                 peak amplitude in sample units (the bank's samples stay within +-64)
//   attack=T release=T    linear rise at the start, fade at the end
//   decay=none|lin|exp|exp:K   shape over the layer's length (exp falls by e^-K, K = 4)
//   trem=RATE,DEPTH       amplitude wobble: Hz, 0..1
//   repeat=N every=T echo=G   N copies, T apart, each G times the one before
// tone only:
//   wave=square|triangle|sine|saw   duty=D (square, 0.05..0.95)
//   freq=F or F0:F1       Hz, swept over the layer   sweep=exp|lin
//   arp=0,4,7 arpstep=T   semitone steps, each lasting T
//   vib=DEPTH,RATE        semitones, Hz
// noise only:
//   rate=F or F0:F1       how often the random level changes, Hz   seed=S
//
// Rendering runs at 8 times the bank rate, low-passes below 2.5 kHz and keeps every
// eighth sample, so nothing reaches the converter's upper band.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace score {

constexpr int kBankRate = 6100;
constexpr int kBankTrailingZeros = 40;
constexpr int kBankPeak = 64;

struct Layer {
  enum class Kind { Tone, Noise } kind = Kind::Tone;
  enum class Wave { Square, Triangle, Sine, Saw } wave = Wave::Square;
  enum class Decay { None, Lin, Exp } decay = Decay::None;
  int line = 0;
  double at = 0, len = 0;                 // seconds
  double amp = 0;
  double attack = 0, release = 0;         // seconds
  double decayK = 4;
  double tremRate = 0, tremDepth = 0;
  int repeat = 1;
  double every = 0, echo = 1;
  double duty = 0.5;
  double f0 = 0, f1 = 0;
  bool expSweep = true;
  std::vector<int> arp;
  double arpStep = 0;
  double vibDepth = 0, vibRate = 0;
  uint32_t seed = 1;
};

struct Recipe {
  std::string file;
  double length = 0; // seconds, minimum
  std::vector<Layer> layers;
};

// Parses one recipe; throws SourceError with the file and line of the first fault.
Recipe parseRecipe(const std::string &text, const std::string &file);

// Renders to signed 8-bit samples at 6100 Hz, ending in kBankTrailingZeros zero bytes.
// Throws SourceError when the result would leave +-kBankPeak.
std::vector<int8_t> renderRecipe(const Recipe &r);

// The bank file image: a 9-byte header, the directory of (offset, length) pairs, the recordings.
std::string encodeBank(const std::vector<std::vector<int8_t>> &entries);

} // namespace score
