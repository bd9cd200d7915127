#pragma once
// Decoder of ZIP members stored with method 1 (shrink): dynamic LZW with codes of 9 to 13 bits;
// code 256 escapes to a code-size increase (1) or a partial clear (2).

#include <cstdint>
#include <memory>
#include <span>

#include "qz/vfs/arc/zippacked.h"
#include "qz/vfs/inflate.h"  // FunctionRef

namespace qz {

class Deshrinker {
public:
  using Sink = FunctionRef<void(std::span<const uint8_t>)>;
  static constexpr uint32_t kUnpackBufferSize = 8192;

  Deshrinker() = default;
  Deshrinker(const Deshrinker &) = delete;
  Deshrinker &operator=(const Deshrinker &) = delete;
  Deshrinker(Deshrinker &&) noexcept = default;
  Deshrinker &operator=(Deshrinker &&) noexcept = default;

  void setup(VFile src, unsigned flags, uint64_t start, uint32_t pksize, uint32_t size);
  void reset();
  bool unpack(Sink sink);
  void close();

private:
  static constexpr unsigned kCodes = 8192;
  struct Tables {
    uint16_t prefix[kCodes];
    uint8_t suffix[kCodes];
    uint8_t stack[kCodes];
  };

  unsigned readCode();
  void partialClear();

  ZipPackedReader rd_;
  std::unique_ptr<Tables> t_;
  unsigned extraBits_ = 1;
  uint16_t prevCode_ = 0;
  uint16_t freeSearch_ = 256;
  bool started_ = false;
};

}  // namespace qz
