#include "qz/tarvel/utils.h"

#include <bit>

#include "qz/common/fatal.h"

namespace qz {

namespace {

inline int16_t saturate(float x) {
  const float v = x * 32768.0f;
  // Compared before the conversion: an out-of-range float to int conversion is undefined.
  if (!(v > -32768.0f)) return v != v ? 0 : -32768;
  if (v >= 32767.0f) return 32767;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Adding 384.0 puts x * 32768 rounded to nearest-even into the low mantissa bits.
inline int16_t roundTail(float x) {
  const float sum = x + 384.0f;
  const int64_t diff = static_cast<int64_t>(static_cast<int32_t>(std::bit_cast<uint32_t>(sum))) - 0x43C00000;
  if (diff + 0x8000 < 0 || diff + 0x8000 > 0xFFFF) return diff < 0 ? -32768 : 32767;
  return static_cast<int16_t>(diff);
}

}  // namespace

void floatToShort(std::span<const float> src, std::span<int16_t> dst) {
  QZ_ASSERT(dst.size() >= src.size(), "invalid length");
  const size_t n = src.size();
  const size_t groups = n & ~static_cast<size_t>(3);
  size_t i = 0;
  for (; i < groups; i += 4) {
    dst[i] = saturate(src[i]);
    dst[i + 1] = saturate(src[i + 1]);
    dst[i + 2] = saturate(src[i + 2]);
    dst[i + 3] = saturate(src[i + 3]);
  }
  for (; i < n; ++i) dst[i] = roundTail(src[i]);
}

}  // namespace qz
