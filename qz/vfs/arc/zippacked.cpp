/*
 * Feeds a decoder its packed bytes from a window of the archive, through a block buffer that
 * refill() loads and the byte and bit readers drain. setup() fixes the window and reset() rewinds
 * to its start.
 */
#include "qz/vfs/arc/zippacked.h"

#include <algorithm>
#include <span>
#include <utility>

#include "qz/vfs/decodeerror.h"

namespace qz {

void ZipPackedReader::setup(VFile source, uint64_t start, uint64_t packedSize, uint64_t unpackedSize) {
  source_ = std::move(source);
  start_ = readPos_ = start;
  packedSize_ = packedLeft_ = packedSize;
  unpackedSize_ = unpackedLeft_ = unpackedSize;
  blockPos_ = blockFill_ = 0;
  bitBuf_ = 1;
  eof_ = false;
}

void ZipPackedReader::reset() {
  readPos_ = start_;
  packedLeft_ = packedSize_;
  unpackedLeft_ = unpackedSize_;
  blockPos_ = blockFill_ = 0;
  bitBuf_ = 1;
  eof_ = false;
}

uint32_t ZipPackedReader::refill() {
  blockPos_ = blockFill_ = 0;
  if (packedLeft_ == 0) {
    // Set only when a refill finds nothing left, not when the last byte is handed out. A window of
    // 2500 bytes gives blocks of 1024, 1024 and 452, and the fourth call sets it.
    eof_ = true;
    return 0;
  }
  const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(packedLeft_, kBlockSize));
  // The archive file is shared with other members: always seek before reading.
  source_.seek(static_cast<int64_t>(readPos_), 0);
  rawReadExact(source_, std::span<uint8_t>(block_, want));
  readPos_ += want;
  packedLeft_ -= want;
  blockFill_ = want;
  return want;
}

int ZipPackedReader::readByteOrEof() {
  if (eof_) return -1;
  if (blockPos_ >= blockFill_ && refill() == 0) return -1;
  return block_[blockPos_++];
}

uint8_t ZipPackedReader::readByte() {
  const int b = readByteOrEof();
  if (b < 0) throwDecodeError("unexpected EOF");
  return static_cast<uint8_t>(b);
}

unsigned ZipPackedReader::readBit() {
  // Byte 0x05 is held as 0x105; eight shifts bring the marker down to 1, which asks for the next
  // byte. readByte() takes a whole new byte and leaves held bits alone.
  if (bitBuf_ == 1) bitBuf_ = 0x100u | readByte();
  const unsigned bit = bitBuf_ & 1u;
  bitBuf_ >>= 1;
  return bit;
}

unsigned ZipPackedReader::readBits(unsigned n) {
  unsigned v = 0;
  for (unsigned i = 0; i < n; ++i) v |= readBit() << i;
  return v;
}

void ZipPackedReader::close() {
  source_.close();
  blockPos_ = blockFill_ = 0;
  bitBuf_ = 1;
  eof_ = true;
}

}  // namespace qz
