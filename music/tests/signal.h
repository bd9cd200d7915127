#pragma once
// Measurements on rendered audio shared by the sound tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "music/music.h"

using namespace music;  // NOLINT: the module under test

// Pitch from the rising zero crossings of samples [from, to), each crossing placed by linear
// interpolation; 0 when there are fewer than two.
inline double frequencyOf(const std::vector<int16_t> &s, size_t from, size_t to = SIZE_MAX, double rate = 44100.0) {
  double first = -1, last = -1;
  int count = 0;
  if (to > s.size()) to = s.size();
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  return count < 2 ? 0 : (count - 1) * rate / (last - first);
}

// One call of the fill function on `values` 16-bit values; returns the left channel and checks
// that the right one equals it.
inline std::vector<int16_t> fillLeft(size_t values = 1024) {
  std::vector<int16_t> buf(values, 0x1234);
  fillAudioBuffer(buf);
  std::vector<int16_t> left;
  for (size_t i = 0; i + 1 < values; i += 2) {
    EXPECT_EQ(buf[i], buf[i + 1]);
    left.push_back(buf[i]);
  }
  return left;
}
