/*
 * Undoes the coding in two layers: decodeByte picks each coded byte through the follower set of
 * the byte before it, and unpack runs those bytes through a state machine that emits literals or
 * copies from a 16 KB window. setup must come first, as it allocates the tables the rest use. One
 * unpack call takes one coded byte, so it can return true without having called the sink.
 */
#include "qz/vfs/arc/unreduce.h"

#include <cstring>
#include <utility>

namespace qz {

namespace {
constexpr uint8_t kEscape = 144;
constexpr uint32_t kWindowMask = 16383;

// Bits of a follower index for a set of n members.
constexpr unsigned indexBits(unsigned n) {
  return n == 0 ? 0 : n <= 2 ? 1 : n <= 4 ? 2 : n <= 8 ? 3 : n <= 16 ? 4 : 5;
}
}  // namespace

void Inductor::setup(VFile src, unsigned method, uint64_t start, uint32_t pksize, uint32_t size) {
  rd_.setup(std::move(src), start, pksize, size);
  if (method < 2) method = 2;
  if (method > 5) method = 5;
  factor_ = method - 2;
  if (!t_) t_ = std::make_unique<Tables>();  // zero-filled: unset follower slots read as 0
  reset();
}

void Inductor::reset() {
  rd_.reset();
  if (rd_.unpackedLeft() == 0) return;
  std::memset(t_->window, 0, sizeof t_->window);
  winPos_ = 0;
  state_ = 0;
  lastByte_ = 0;
  length_ = distance_ = 0;
  readFollowerSets();
}

void Inductor::close() {
  rd_.close();
  t_.reset();
}

void Inductor::readFollowerSets() {
  // The stream holds the sets from byte 255 down to 0.
  for (int b = 255; b >= 0; --b) {
    unsigned n = rd_.readBits(6);
    if (n > 32) n = 32;
    t_->followerCount[b] = static_cast<uint8_t>(n);
    for (unsigned i = 0; i < n; ++i) t_->followers[b][i] = static_cast<uint8_t>(rd_.readBits(8));
  }
}

uint8_t Inductor::decodeByte() {
  const unsigned n = t_->followerCount[lastByte_];
  uint8_t b;
  if (n == 0 || rd_.readBit())
    b = static_cast<uint8_t>(rd_.readBits(8));
  else
    b = t_->followers[lastByte_][rd_.readBits(indexBits(n))];
  // Escape and match bytes count as context too; bytes copied by a match do not.
  lastByte_ = b;
  return b;
}

bool Inductor::unpack(Sink sink) {
  if (rd_.unpackedLeft() == 0) return false;
  const uint8_t b = decodeByte();
  const uint32_t mask = 0x7Fu >> factor_;
  uint8_t out[127 + 255 + 3];
  uint32_t n = 0;
  uint8_t *win = t_->window;
  auto emit = [&](uint8_t v) {
    win[winPos_] = v;
    winPos_ = (winPos_ + 1) & kWindowMask;
    out[n++] = v;
  };
  switch (state_) {
  case 0:
    if (b == kEscape)
      state_ = 1;
    else
      emit(b);
    break;
  case 1:
    if (b == 0) {
      emit(kEscape);
      state_ = 0;
    } else {
      // With factor_ 2, byte 69 gives distance (69 >> 5) * 256 = 512 and length 69 & 31 = 5; a
      // next byte of 9 makes them 522 and 8.
      distance_ = (static_cast<uint32_t>(b) >> (7 - factor_)) * 256;
      length_ = b & mask;
      state_ = length_ == mask ? 2 : 3;
    }
    break;
  case 2:
    length_ += b;
    state_ = 3;
    break;
  default: {
    distance_ += b + 1u;
    length_ += 3;
    uint32_t from = (winPos_ - distance_) & kWindowMask;
    // Copied byte by byte, since a match may overlap its own output: distance 1 repeats the last
    // byte.
    for (uint32_t i = 0; i < length_; ++i) {
      emit(win[from]);
      from = (from + 1) & kWindowMask;
    }
    state_ = 0;
    break;
  }
  }
  if (n) sink(std::span<const uint8_t>(out, n));
  return true;
}

}  // namespace qz
