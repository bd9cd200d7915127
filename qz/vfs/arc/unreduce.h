#pragma once
// Decoder of ZIP members stored with methods 2 to 5 (reduce, compression factors 1 to 4): bytes
// coded through follower sets, expanded by runs and matches escaped by the byte 144.

#include <cstdint>
#include <memory>
#include <span>

#include "qz/vfs/arc/zippacked.h"
#include "qz/vfs/inflate.h"  // FunctionRef

namespace qz {

class Inductor {
public:
  using Sink = FunctionRef<void(std::span<const uint8_t>)>;
  static constexpr uint32_t kUnpackBufferSize = 1024;

  Inductor() = default;
  Inductor(const Inductor &) = delete;
  Inductor &operator=(const Inductor &) = delete;
  Inductor(Inductor &&) noexcept = default;
  Inductor &operator=(Inductor &&) noexcept = default;

  // `method`: the ZIP method, 2 to 5 (values outside are taken as the nearest).
  void setup(VFile src, unsigned method, uint64_t start, uint32_t pksize, uint32_t size);
  void reset();
  bool unpack(Sink sink);
  void close();

private:
  struct Tables {
    uint8_t window[16384];
    uint8_t followers[256][32];
    uint8_t followerCount[256];
  };

  void readFollowerSets();
  uint8_t decodeByte();

  ZipPackedReader rd_;
  std::unique_ptr<Tables> t_;
  unsigned factor_ = 0;
  uint32_t lastByte_ = 0;
  uint16_t state_ = 0;
  uint32_t length_ = 0;
  uint32_t distance_ = 0;
  uint32_t winPos_ = 0;
};

}  // namespace qz
