#pragma once
// Packed-data reader shared by the older ZIP member decoders (shrink, reduce, implode, deflate64):
// the member's packed bytes in blocks of 1024, and its bits least significant first.

#include <cstdint>

#include "qz/vfs/vfile.h"

namespace qz {

class ZipPackedReader {
public:
  static constexpr uint32_t kBlockSize = 1024;

  ZipPackedReader() = default;
  ZipPackedReader(const ZipPackedReader &) = delete;
  ZipPackedReader &operator=(const ZipPackedReader &) = delete;
  ZipPackedReader(ZipPackedReader &&) noexcept = default;
  ZipPackedReader &operator=(ZipPackedReader &&) noexcept = default;

  void setup(VFile source, uint64_t start, uint64_t packedSize, uint64_t unpackedSize);
  void reset();
  // Reads the next block of packed bytes (at most the bytes left); 0, with eof set, when none are left.
  uint32_t refill();
  // Throws "unexpected EOF" once the packed data is used up.
  uint8_t readByte();
  // The next byte, or -1 once the packed data is used up.
  int readByteOrEof();
  unsigned readBit();
  // n (0 to 8) bits, the first one read as bit 0.
  unsigned readBits(unsigned n);
  void close();

  bool eof() const noexcept { return eof_; }
  uint64_t unpackedLeft() const noexcept { return unpackedLeft_; }
  const uint8_t *block() const noexcept { return block_; }
  uint32_t blockFill() const noexcept { return blockFill_; }

private:
  VFile source_;
  uint64_t readPos_ = 0;
  uint64_t start_ = 0;
  uint64_t packedSize_ = 0;
  uint64_t packedLeft_ = 0;
  uint64_t unpackedLeft_ = 0;
  uint64_t unpackedSize_ = 0;
  uint8_t block_[kBlockSize] = {};
  uint32_t blockPos_ = 0;
  uint32_t blockFill_ = 0;
  // Unread bits of the current byte under a marker bit; 1 when no bits are held.
  uint32_t bitBuf_ = 1;
  bool eof_ = false;
};

}  // namespace qz
