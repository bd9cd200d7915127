#include "qz/vfs/arc/unshrink.h"

#include <utility>

#include "qz/vfs/decodeerror.h"

namespace qz {

namespace {
constexpr uint16_t kRoot = 256;     // prefix of the single-byte codes
constexpr uint16_t kFree = 8192;    // prefix of a code not in use
constexpr uint16_t kMark = 0x4000;  // a code that is some other code's prefix, during a partial clear
constexpr unsigned kMaxExtraBits = 13 - 8;
}  // namespace

void Deshrinker::setup(VFile src, unsigned, uint64_t start, uint32_t pksize, uint32_t size) {
  rd_.setup(std::move(src), start, pksize, size);
  if (!t_) t_ = std::make_unique<Tables>();
  reset();
}

void Deshrinker::reset() {
  rd_.reset();
  if (rd_.unpackedLeft() == 0) return;
  extraBits_ = 1;
  freeSearch_ = 256;
  for (unsigned c = 0; c < 256; ++c) {
    t_->suffix[c] = static_cast<uint8_t>(c);
    t_->prefix[c] = kRoot;
  }
  t_->prefix[256] = kRoot;  // the escape is never a string nor a free slot
  for (unsigned c = 257; c < kCodes; ++c) t_->prefix[c] = kFree;
  prevCode_ = 0;
  started_ = false;
}

void Deshrinker::close() {
  rd_.close();
  t_.reset();
}

unsigned Deshrinker::readCode() {
  unsigned c = rd_.readBits(8);
  c |= rd_.readBits(extraBits_) << 8;
  return c;
}

void Deshrinker::partialClear() {
  uint16_t *prefix = t_->prefix;
  for (unsigned c = 257; c < kCodes; ++c) {
    const unsigned p = prefix[c] & ~kMark;
    if (p > 256 && p < kCodes) prefix[p] |= kMark;
  }
  for (unsigned c = 257; c < kCodes; ++c) {
    if (prefix[c] & kMark)
      prefix[c] &= ~kMark;
    else
      prefix[c] = kFree;
  }
  freeSearch_ = 256;
}

bool Deshrinker::unpack(Sink sink) {
  if (rd_.unpackedLeft() == 0) return false;
  uint16_t *prefix = t_->prefix;
  uint8_t *suffix = t_->suffix;
  uint8_t *stack = t_->stack;
  if (!started_) {
    // The first code stands alone: the step ends with its byte, so a member of one byte never
    // asks for a code that is not there.
    const unsigned c = readCode();
    prevCode_ = static_cast<uint16_t>(c);
    started_ = true;
    const uint8_t b = static_cast<uint8_t>(c);
    sink(std::span<const uint8_t>(&b, 1));
    return true;
  }
  unsigned code = readCode();
  while (code == 256) {
    const unsigned op = readCode();
    if (op == 1) {
      if (extraBits_ >= kMaxExtraBits) throwDecodeError("invalid shrink code size");
      ++extraBits_;
    } else if (op == 2) {
      partialClear();
    }
    code = readCode();
  }
  // The string is built from its end backwards; in the repeat case (a code not defined yet) it
  // is the previous string followed by its own first byte, which goes in the last slot.
  unsigned sp = kCodes;
  const bool repeat = prefix[code] == kFree;
  unsigned walk = code;
  if (repeat) {
    --sp;
    walk = prevCode_;
  }
  for (;;) {
    if (walk >= kCodes || prefix[walk] == kFree || walk == 256 || sp == 0) throwDecodeError("invalid shrink code");
    stack[--sp] = suffix[walk];
    if (prefix[walk] == kRoot) break;
    walk = prefix[walk];
  }
  if (repeat) stack[kCodes - 1] = stack[sp];
  unsigned freeCode = freeSearch_ + 1u;
  while (freeCode < kCodes && prefix[freeCode] != kFree) ++freeCode;
  if (freeCode >= kCodes) throwDecodeError("shrink code table full");
  prefix[freeCode] = prevCode_;
  suffix[freeCode] = stack[sp];
  freeSearch_ = static_cast<uint16_t>(freeCode);
  prevCode_ = static_cast<uint16_t>(code);
  sink(std::span<const uint8_t>(stack + sp, kCodes - sp));
  return true;
}

}  // namespace qz
