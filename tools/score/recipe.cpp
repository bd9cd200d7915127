/*
 * Turns recipe text into 8-bit samples and packs finished recordings into one bank image.
 * parseRecipe sends tone and noise lines to parseLayer, which range-checks the values the renderer
 * later divides by. renderRecipe sums the layers in an oversampled buffer through renderLayer,
 * then filters with lowPassKernel while thinning to the bank rate, and refuses a result that is
 * too loud. Both take the effect's end from layerEnd, so the length check and the buffer size
 * agree. encodeBank stands apart and takes the sample vectors of several effects.
 */
#include "tools/score/recipe.h"

#include "tools/score/diag.h"
#include "tools/score/textparse.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace score {

namespace {

constexpr int kOversample = 8;
constexpr int kRenderRate = kBankRate * kOversample;
// The count is odd so that the kernel has a middle tap, index 256, with 256 taps on either side;
// renderRecipe pads by the same half.
constexpr int kTaps = 513;
constexpr double kCutoff = 2400.0;

// Returns seconds. The ms suffix is tested first because it ends in s as well: 90ms and a bare 90
// both give 0.09, while 2s gives 2.
double parseTime(const std::string &v, const std::string &file, int line, const std::string &key) {
  std::string num = v;
  double scale = 0.001;
  if (num.size() > 2 && num.compare(num.size() - 2, 2, "ms") == 0) {
    num.resize(num.size() - 2);
  } else if (num.size() > 1 && num.back() == 's') {
    num.pop_back();
    scale = 1.0;
  }
  double t = parseNumber(num, file, line, key) * scale;
  if (t < 0 || t > 10.0) throw SourceError(file, line, key + ": time out of range 0..10 s");
  return t;
}

// Keeps empty pieces and returns at least one element, even for an empty string, so callers may
// read index 0 without a check.
std::vector<std::string> splitOn(const std::string &s, char sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t p = s.find(sep, pos);
    out.push_back(s.substr(pos, p == std::string::npos ? std::string::npos : p - pos));
    if (p == std::string::npos) return out;
    pos = p + 1;
  }
}

// A single F sets both ends, which holds the frequency constant. Zero is refused because the
// exponential sweep in renderLayer divides by the start frequency.
void parseRange(const std::string &v, const std::string &file, int line, const std::string &key, double &a, double &b) {
  std::vector<std::string> parts = splitOn(v, ':');
  if (parts.size() > 2) throw SourceError(file, line, key + ": write F or F0:F1");
  a = parseNumber(parts[0], file, line, key);
  b = parts.size() == 2 ? parseNumber(parts[1], file, line, key) : a;
  if (a <= 0 || b <= 0 || a > 20000 || b > 20000) throw SourceError(file, line, key + ": frequency out of range");
}

// Settings may come in any order, so the loop stores and checks them one by one, and the rules
// about missing or combined settings wait until it is done. A setting of the other kind, such as
// wave on a noise line, ends in the unknown-setting error.
Layer parseLayer(const Tokens &t) {
  Layer l;
  l.line = t.line;
  l.kind = t.words[0] == "tone" ? Layer::Kind::Tone : Layer::Kind::Noise;
  bool haveLen = false, haveAmp = false, haveFreq = false, haveEvery = false;
  const std::string &f = t.file;
  const int ln = t.line;
  for (size_t i = 1; i < t.words.size(); ++i) {
    const std::string &w = t.words[i];
    size_t eq = w.find('=');
    if (eq == std::string::npos || eq == 0) throw SourceError(f, ln, "'" + w + "' is not a setting (write key=value)");
    std::string k = w.substr(0, eq), v = w.substr(eq + 1);
    bool tone = l.kind == Layer::Kind::Tone;
    if (k == "at") {
      l.at = parseTime(v, f, ln, k);
    } else if (k == "len") {
      l.len = parseTime(v, f, ln, k);
      haveLen = true;
    } else if (k == "amp") {
      l.amp = parseNumber(v, f, ln, k);
      if (l.amp < 0 || l.amp > kBankPeak) throw SourceError(f, ln, "amp: out of range 0.." + std::to_string(kBankPeak));
      haveAmp = true;
    } else if (k == "attack") {
      l.attack = parseTime(v, f, ln, k);
    } else if (k == "release") {
      l.release = parseTime(v, f, ln, k);
    } else if (k == "decay") {
      if (v == "none") l.decay = Layer::Decay::None;
      else if (v == "lin") l.decay = Layer::Decay::Lin;
      else if (v.rfind("exp", 0) == 0) {
        l.decay = Layer::Decay::Exp;
        if (v.size() > 3) {
          if (v[3] != ':') throw SourceError(f, ln, "decay: write exp or exp:K");
          l.decayK = parseNumber(v.substr(4), f, ln, k);
          if (l.decayK <= 0 || l.decayK > 40) throw SourceError(f, ln, "decay: K out of range");
        }
      } else {
        throw SourceError(f, ln, "decay: none, lin, exp or exp:K");
      }
    } else if (k == "trem") {
      std::vector<std::string> p = splitOn(v, ',');
      if (p.size() != 2) throw SourceError(f, ln, "trem: write RATE,DEPTH");
      l.tremRate = parseNumber(p[0], f, ln, k);
      l.tremDepth = parseNumber(p[1], f, ln, k);
      if (l.tremRate < 0 || l.tremDepth < 0 || l.tremDepth > 1) throw SourceError(f, ln, "trem: out of range");
    } else if (k == "repeat") {
      l.repeat = static_cast<int>(parseNumber(v, f, ln, k));
      if (l.repeat < 1 || l.repeat > 64) throw SourceError(f, ln, "repeat: out of range 1..64");
    } else if (k == "every") {
      l.every = parseTime(v, f, ln, k);
      haveEvery = true;
    } else if (k == "echo") {
      l.echo = parseNumber(v, f, ln, k);
      if (l.echo < 0 || l.echo > 1) throw SourceError(f, ln, "echo: out of range 0..1");
    } else if (k == "seed" && !tone) {
      double s = parseNumber(v, f, ln, k);
      if (s < 0 || s > 65535) throw SourceError(f, ln, "seed: out of range 0..65535");
      // The stored seed is one above the written one. Layer starts with 1, so seed=0 sounds the
      // same as leaving the setting out.
      l.seed = static_cast<uint32_t>(s) + 1;
    } else if (k == "rate" && !tone) {
      parseRange(v, f, ln, k, l.f0, l.f1);
      haveFreq = true;
    } else if (k == "freq" && tone) {
      parseRange(v, f, ln, k, l.f0, l.f1);
      haveFreq = true;
    } else if (k == "sweep") {
      if (v == "exp") l.expSweep = true;
      else if (v == "lin") l.expSweep = false;
      else throw SourceError(f, ln, "sweep: exp or lin");
    } else if (k == "wave" && tone) {
      if (v == "square") l.wave = Layer::Wave::Square;
      else if (v == "triangle") l.wave = Layer::Wave::Triangle;
      else if (v == "sine") l.wave = Layer::Wave::Sine;
      else if (v == "saw") l.wave = Layer::Wave::Saw;
      else throw SourceError(f, ln, "wave: square, triangle, sine or saw");
    } else if (k == "duty" && tone) {
      l.duty = parseNumber(v, f, ln, k);
      if (l.duty < 0.05 || l.duty > 0.95) throw SourceError(f, ln, "duty: out of range 0.05..0.95");
    } else if (k == "arp" && tone) {
      for (const std::string &s : splitOn(v, ',')) {
        double st = parseNumber(s, f, ln, k);
        if (st < -36 || st > 36) throw SourceError(f, ln, "arp: steps out of range -36..36");
        l.arp.push_back(static_cast<int>(std::lround(st)));
      }
    } else if (k == "arpstep" && tone) {
      l.arpStep = parseTime(v, f, ln, k);
    } else if (k == "vib" && tone) {
      std::vector<std::string> p = splitOn(v, ',');
      if (p.size() != 2) throw SourceError(f, ln, "vib: write DEPTH,RATE");
      l.vibDepth = parseNumber(p[0], f, ln, k);
      l.vibRate = parseNumber(p[1], f, ln, k);
    } else {
      throw SourceError(f, ln, "unknown " + t.words[0] + " setting '" + k + "'");
    }
  }
  if (!haveLen || l.len <= 0) throw SourceError(f, ln, "the layer needs len=");
  if (!haveAmp) throw SourceError(f, ln, "the layer needs amp=");
  if (!haveFreq) throw SourceError(f, ln, l.kind == Layer::Kind::Tone ? "the tone needs freq=" : "the noise needs rate=");
  // renderLayer divides the time by arpStep, so a zero step must not get past this point.
  if (!l.arp.empty() && l.arpStep <= 0) throw SourceError(f, ln, "arp needs arpstep=");
  if (l.repeat > 1 && (!haveEvery || l.every <= 0)) throw SourceError(f, ln, "repeat needs every=");
  // The small tolerance absorbs floating-point rounding: 0.1 + 0.2 comes out slightly above 0.3,
  // yet such a layer fits exactly.
  if (l.attack + l.release > l.len + 1e-9) throw SourceError(f, ln, "attack and release are longer than the layer");
  return l;
}

double layerEnd(const Layer &l) { return l.at + (l.repeat - 1) * l.every + l.len; }

// One copy of a layer, added into the oversampled buffer.
void renderLayer(const Layer &l, double start, double gain, std::vector<double> &buf) {
  // Positions are in oversampled steps of 1/48800 s, so a 60 ms layer covers 2928 of them.
  const long first = std::lround(start * kRenderRate);
  const long n = std::lround(l.len * kRenderRate);
  double phase = 0;
  double noiseValue = 1;
  uint32_t rng = l.seed * 2654435761u + 12345u;
  for (long i = 0; i < n; ++i) {
    long at = first + i;
    // Rounding of start and length can carry the last samples past the buffer, and these are
    // dropped.
    if (at < 0 || at >= static_cast<long>(buf.size())) continue;
    double t = static_cast<double>(i) / kRenderRate;
    double u = t / l.len;
    // Halfway through 1400:500 the exponential sweep is at about 837 Hz, the geometric mean, and
    // the linear one at 950 Hz.
    double freq = l.expSweep ? l.f0 * std::pow(l.f1 / l.f0, u) : l.f0 + (l.f1 - l.f0) * u;
    // The step index wraps round the list. With arp=0,4,7 and arpstep=20ms, t = 50 ms picks index
    // 2, so the frequency is multiplied by 2^(7/12), about 1.5.
    if (!l.arp.empty()) freq *= std::pow(2.0, l.arp[static_cast<size_t>(t / l.arpStep) % l.arp.size()] / 12.0);
    if (l.vibDepth != 0) freq *= std::pow(2.0, l.vibDepth * std::sin(2 * M_PI * l.vibRate * t) / 12.0);

    double v;
    if (l.kind == Layer::Kind::Noise) {
      // For noise the phase counts level changes: at 5000 Hz a new random sign is drawn about
      // every 9.8 samples and held in between.
      phase += freq / kRenderRate;
      while (phase >= 1) {
        phase -= 1;
        rng = rng * 1664525u + 1013904223u;
        // The sign comes from the top bit, because the low bits of a generator of this kind repeat
        // after short periods.
        noiseValue = (rng >> 31) ? 1.0 : -1.0;
      }
      v = noiseValue;
    } else {
      phase += freq / kRenderRate;
      // floor also copes with steps above one whole cycle, which high arpeggio offsets can cause.
      phase -= std::floor(phase);
      switch (l.wave) {
      case Layer::Wave::Square:
        // Centred on zero whatever the duty, so a narrow pulse adds no offset that would
        // step at the layer's edges.
        v = (phase < l.duty ? 1.0 : -1.0) - (2 * l.duty - 1);
        break;
      case Layer::Wave::Triangle: v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; break;
      case Layer::Wave::Sine: v = std::sin(2 * M_PI * phase); break;
      default: v = 2 * phase - 1; break;
      }
    }

    double e = 1;
    // Attack, decay, release and tremolo are separate factors on one envelope, so they may overlap
    // freely.
    if (l.attack > 0 && t < l.attack) e *= t / l.attack;
    if (l.decay == Layer::Decay::Lin) e *= 1 - u;
    else if (l.decay == Layer::Decay::Exp) e *= std::exp(-l.decayK * u);
    double left = l.len - t;
    if (l.release > 0 && left < l.release) e *= left / l.release;
    // The wobble starts at full level and dips to 1 - depth half a cycle later, so it does not
    // raise the peak.
    if (l.tremDepth > 0) e *= 1 - l.tremDepth * (0.5 - 0.5 * std::cos(2 * M_PI * l.tremRate * t));
    buf[static_cast<size_t>(at)] += gain * l.amp * e * v;
  }
}

// A windowed sinc with a Blackman window. The middle tap uses the limit value 2 * fc, since the
// general formula would divide zero by zero there.
std::vector<double> lowPassKernel() {
  std::vector<double> h(kTaps);
  const int mid = kTaps / 2;
  const double fc = kCutoff / kRenderRate;
  double sum = 0;
  for (int i = 0; i < kTaps; ++i) {
    int k = i - mid;
    double sinc = k == 0 ? 2 * fc : std::sin(2 * M_PI * fc * k) / (M_PI * k);
    double w = 0.42 - 0.5 * std::cos(2 * M_PI * i / (kTaps - 1)) + 0.08 * std::cos(4 * M_PI * i / (kTaps - 1));
    h[i] = sinc * w;
    sum += h[i];
  }
  // Scaling the sum to 1 gives constant signals a gain of one, which keeps amp in sample units
  // after filtering.
  for (double &x : h) x /= sum;
  return h;
}

void putLE(std::string &out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

// The length directive is a lower limit: longer layers extend the effect. Faults of the whole
// effect are reported at the last line read, as no single line causes them.
Recipe parseRecipe(const std::string &text, const std::string &file) {
  Recipe r;
  r.file = file;
  int lastLine = 1;
  for (const SourceLine &sl : splitLines(text)) {
    Tokens t = tokenize(sl, file);
    lastLine = sl.number;
    if (t.words.empty()) continue;
    const std::string &k = t.words[0];
    if (k == "length") {
      if (t.words.size() != 2) throw SourceError(file, t.line, "'length' takes one time");
      r.length = parseTime(t.words[1], file, t.line, k);
    } else if (k == "tone" || k == "noise") {
      r.layers.push_back(parseLayer(t));
    } else {
      throw SourceError(file, t.line, "unknown directive '" + k + "' (length, tone or noise)");
    }
  }
  double end = r.length;
  for (const Layer &l : r.layers) end = std::max(end, layerEnd(l));
  if (end <= 0) throw SourceError(file, lastLine, "the effect has neither layers nor a length");
  // The bank stores a recording's length in two bytes, trailing zeros included, which leaves room
  // for about 10.7 s.
  if (end * kBankRate + kBankTrailingZeros > 65535) throw SourceError(file, lastLine, "the effect is too long for the bank");
  return r;
}

std::vector<int8_t> renderRecipe(const Recipe &r) {
  double end = r.length;
  for (const Layer &l : r.layers) end = std::max(end, layerEnd(l));
  // The small subtraction stops rounding noise from adding a sample: 120 ms is 732 samples, even
  // if the product lands a hair above 732.
  const size_t outCount = static_cast<size_t>(std::ceil(end * kBankRate - 1e-6));
  std::vector<double> buf(outCount * kOversample + kTaps, 0.0);
  const size_t pad = kTaps / 2; // the kernel is centred, so the content starts half a kernel in
  std::vector<double> content(outCount * kOversample, 0.0);
  for (const Layer &l : r.layers) {
    double gain = 1;
    // The gain is multiplied after each copy, so echo=0.5 gives 1, 0.5, 0.25, and the default of 1
    // keeps the copies equal.
    for (int k = 0; k < l.repeat; ++k, gain *= l.echo) renderLayer(l, l.at + k * l.every, gain, content);
  }
  std::copy(content.begin(), content.end(), buf.begin() + static_cast<long>(pad));

  // The kernel depends on constants alone, so it is built on the first call and kept.
  static const std::vector<double> h = lowPassKernel();
  std::vector<int8_t> out(outCount + kBankTrailingZeros, 0);
  double peak = 0;
  int peakLine = r.layers.empty() ? 0 : r.layers.front().line;
  for (size_t n = 0; n < outCount; ++n) {
    double acc = 0;
    const double *x = buf.data() + n * kOversample;
    // The filter runs just at the samples that are kept. Because of the padding, the middle tap
    // falls on content sample n * 8, so the filter adds no delay.
    for (int k = 0; k < kTaps; ++k) acc += h[k] * x[k];
    long s = std::lround(acc);
    // The peak is taken before clamping; the clamp merely keeps the cast to int8_t in range until
    // the loudness check below. That check rounds, so 64.4 passes and 64.5 does not.
    peak = std::max(peak, std::fabs(acc));
    out[n] = static_cast<int8_t>(std::clamp(s, -127L, 127L));
  }
  if (std::lround(peak) > kBankPeak)
    throw SourceError(r.file, peakLine,
                      "the effect peaks at " + std::to_string(std::lround(peak)) + ", above " + std::to_string(kBankPeak) + ": lower the amp values");
  return out;
}

// The directory precedes the recordings, so the offsets are worked out from the sizes in a first
// pass and the samples follow in a second.
std::string encodeBank(const std::vector<std::vector<int8_t>> &entries) {
  if (entries.empty()) throw std::runtime_error("a sound bank needs at least one entry");
  std::string out = "VORNSND";
  out.push_back('\x1A');
  out.push_back(static_cast<char>(entries.size()));
  // Offsets count from the start of the image. With two entries the first recording begins at 9 +
  // 2 * 6 = 21.
  uint32_t offset = 9 + 6 * static_cast<uint32_t>(entries.size());
  for (const auto &e : entries) {
    if (e.size() > 65535) throw std::runtime_error("a recording is longer than 65535 bytes");
    putLE(out, offset, 4);
    putLE(out, static_cast<uint32_t>(e.size()), 2);
    offset += static_cast<uint32_t>(e.size());
  }
  for (const auto &e : entries)
    for (int8_t s : e) out.push_back(static_cast<char>(s));
  return out;
}

} // namespace score
