// Small spectrum measurements for the tests: plain DFT sums, fine for effect-sized buffers.
#pragma once

#include <cmath>
#include <vector>

namespace scoretest {

inline double binPower(const std::vector<double> &x, double freq, double rate) {
  // A rotating phasor instead of a cos/sin per sample; the drift over a few thousand
  // steps is far below what the tests compare.
  double re = 0, im = 0;
  const double w = 2 * M_PI * freq / rate;
  const double cr = std::cos(w), ci = -std::sin(w);
  double pr = 1, pi = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    re += x[n] * pr;
    im += x[n] * pi;
    double t = pr * cr - pi * ci;
    pi = pr * ci + pi * cr;
    pr = t;
  }
  return re * re + im * im;
}

// Share of the signal's energy above `cutoff` Hz (0..1; 0 for silence).
inline double energyAbove(const std::vector<double> &x, double rate, double cutoff) {
  const size_t n = x.size();
  if (n == 0) return 0;
  double total = 0, high = 0;
  for (size_t k = 0; k <= n / 2; ++k) {
    double f = k * rate / n;
    double p = binPower(x, f, rate);
    total += p;
    if (f > cutoff) high += p;
  }
  return total > 0 ? high / total : 0;
}

// Frequency of the strongest bin, refined to 1 Hz around it.
inline double dominantFrequency(const std::vector<double> &x, double rate) {
  double best = 0, bestF = 0;
  for (double f = 20; f < rate / 2; f += 10) {
    double p = binPower(x, f, rate);
    if (p > best) best = p, bestF = f;
  }
  double f0 = bestF;
  for (double f = f0 - 10; f <= f0 + 10; f += 1) {
    double p = binPower(x, f, rate);
    if (p > best) best = p, bestF = f;
  }
  return bestF;
}

} // namespace scoretest
