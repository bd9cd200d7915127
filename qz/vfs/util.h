#pragma once
// MurmurHash3, 32-bit x86 form, over bytes delivered one at a time (so a name can be folded and
// hashed in one pass without a folded copy).

#include <concepts>
#include <cstdint>
#include <ranges>
#include <string_view>

namespace qz {

class Murmur3Hasher {
public:
  explicit Murmur3Hasher(uint32_t seed = 0) noexcept : h_(seed) {}
  void put(uint8_t b) noexcept {
    ++count_;
    k_ |= uint32_t(b) << (8 * fill_);
    fill_ = (fill_ + 1) & 3;
    if (fill_ == 0) {
      h_ ^= mixK(k_);
      h_ = rotl(h_, 13) * 5 + 0xE6546B64u;
      k_ = 0;
    }
  }
  uint32_t result() const noexcept {
    uint32_t h = h_;
    if (fill_ != 0) h ^= mixK(k_);
    h ^= count_;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
  }

private:
  static uint32_t rotl(uint32_t v, int n) noexcept { return (v << n) | (v >> (32 - n)); }
  static uint32_t mixK(uint32_t k) noexcept { return rotl(k * 0xCC9E2D51u, 15) * 0x1B873593u; }

  uint32_t h_;
  uint32_t k_ = 0;
  uint32_t count_ = 0;
  uint32_t fill_ = 0;
};

// Any input range of byte values (for example a range that folds names as it goes).
template <std::ranges::input_range R>
  requires(!std::convertible_to<R, std::string_view>)
uint32_t murmur3Hash(uint32_t seed, R &&bytes) {
  Murmur3Hasher h(seed);
  for (auto &&b : bytes) h.put(static_cast<uint8_t>(b));
  return h.result();
}
inline uint32_t murmur3Hash(uint32_t seed, std::string_view bytes) noexcept {
  Murmur3Hasher h(seed);
  for (char c : bytes) h.put(static_cast<uint8_t>(c));
  return h.result();
}

}  // namespace qz
