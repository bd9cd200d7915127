/*
 * Decodes a deflate-like stream with long matches, driven by a small state machine. setup()
 * allocates the state and resets it; each unpack() runs one step, which reads a block header, a
 * stored block, a set of code tables, one symbol or the next part of a match. Output collects in a
 * window that is also the match history, and goes to the sink when the window is full and another
 * byte arrives, or at the end. A call can return true without output, so the caller goes on until
 * false.
 */
#include "qz/vfs/arc/inflate64.h"

#include <cstring>
#include <new>
#include <utility>

#include "qz/vfs/decodeerror.h"
#include "qz/vfs/error.h"

namespace qz {

namespace {

// Bad is sticky: step() has no case of its own for it, so each later step throws again until
// reset().
enum Mode : uint8_t { BlockHeader = 0, Stored = 1, Tables = 2, Codes = 3, Done = 4, Bad = 5 };

// Symbol 265 has base 11 and one extra bit, so it covers lengths 11 and 12. The last entry, symbol
// 285, adds 16 extra bits to base 3 and reaches 65538.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// False for an empty, over-subscribed or incomplete set; an incomplete set is allowed, when
// `allowSingle`, for one code of length 1 (the other bit pattern is then invalid data).
bool buildCode(Inflater64::Code &c, const uint8_t *lengths, unsigned n, bool allowSingle) {
  std::memset(c.count, 0, sizeof c.count);
  for (unsigned s = 0; s < n; ++s) ++c.count[lengths[s]];
  if (c.count[0] == n) return false;
  // left is the number of bit patterns still free at this length. Lengths 1, 2, 2 take it through
  // 1, 1, 0 and are complete; 1, 1, 1 push it below zero and are refused.
  int left = 1;
  for (unsigned len = 1; len < 16; ++len) {
    left = (left << 1) - c.count[len];
    if (left < 0) return false;
  }
  if (left > 0 && !(allowSingle && c.count[0] == n - 1 && c.count[1] == 1)) return false;
  // Each length's symbols get their own run in c.symbol, shorter lengths first and ascending
  // within a run, which is the order decode() counts in.
  uint16_t offs[16];
  offs[1] = 0;
  for (unsigned len = 1; len < 15; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + c.count[len]);
  for (unsigned s = 0; s < n; ++s)
    if (lengths[s]) c.symbol[offs[lengths[s]]++] = static_cast<uint16_t>(s);
  return true;
}

// Symbols 286 and 287 need lengths for the code to be complete, though step() refuses them when
// decoded.
struct FixedCodes {
  Inflater64::Code lit, dist;
  FixedCodes() {
    uint8_t l[288];
    for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    buildCode(lit, l, 288, false);
    std::memset(l, 5, 32);
    buildCode(dist, l, 32, false);
  }
};

const FixedCodes &fixedCodes() {
  static const FixedCodes codes;
  return codes;
}

}  // namespace

struct Inflater64::State {
  uint8_t window[kWindowSize];
  uint8_t lengths[320];
  Code lit, dist;
  const Code *litCode, *distCode;
  uint32_t outPos;  // bytes staged in the window; kWindowSize when full
  uint64_t hold;
  unsigned bits;
  uint32_t copy;  // bytes of the current match still to copy
  uint32_t from;
  uint8_t mode;
  bool last;
  bool wrap;     // the window has been handed on at least once
  bool flushed;  // during a step: the window has been handed on in this step
};

Inflater64::Inflater64() = default;
Inflater64::~Inflater64() = default;
Inflater64::Inflater64(Inflater64 &&) noexcept = default;
Inflater64 &Inflater64::operator=(Inflater64 &&) noexcept = default;

void Inflater64::setup(VFile src, unsigned, uint64_t start, uint32_t pksize, uint32_t size) {
  if (!st_) {
    try {
      st_.reset(new State);
    } catch (const std::bad_alloc &) {
      QZ_VFS_THROW("can't init inflate9");
    }
  }
  rd_.setup(std::move(src), start, pksize, size);
  reset();
}

void Inflater64::reset() {
  // Clears wrap and outPos along with the rest, so a match cannot reach into the previous member.
  std::memset(st_.get(), 0, sizeof(State));
  st_->mode = BlockHeader;
  next_ = nullptr;
  avail_ = 0;
  rd_.reset();
}

void Inflater64::close() {
  st_.reset();
  next_ = nullptr;
  avail_ = 0;
  rd_.close();
}

void Inflater64::corrupted() {
  if (st_) st_->mode = Bad;
  throwDecodeError("inflate9 packed data corrupted");
}

uint8_t Inflater64::takeInputByte() {
  if (avail_ == 0) {
    avail_ = rd_.refill();
    next_ = rd_.block();
    if (avail_ == 0) corrupted();  // the packed data ends inside a block
  }
  --avail_;
  return *next_++;
}

// New bytes enter above the bits already held, so the earliest bit of the stream is the lowest.
// Requests go up to 16 bits, which leaves hold far from full.
void Inflater64::needBits(unsigned n) {
  State &s = *st_;
  while (s.bits < n) {
    s.hold |= static_cast<uint64_t>(takeInputByte()) << s.bits;
    s.bits += 8;
  }
}

unsigned Inflater64::takeBits(unsigned n) {
  needBits(n);
  State &s = *st_;
  const unsigned v = static_cast<unsigned>(s.hold & ((uint64_t{1} << n) - 1));
  s.hold >>= n;
  s.bits -= n;
  return v;
}

// With lengths 1, 2, 2 the codes are 0, 10 and 11. Bits 1, 1 miss at length 1, which moves index
// to 1 and first to 2; at length 2 code is 3, so symbol[1 + 3 - 2] is the third symbol.
unsigned Inflater64::decode(const Code &c) {
  // Canonical codes: the codes of each length are consecutive numbers, read from the first bit.
  int code = 0, first = 0, index = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code |= static_cast<int>(takeBits(1));
    const int count = c.count[len];
    if (code - first < count) return c.symbol[index + code - first];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  corrupted();  // a bit pattern outside an incomplete code
}

void Inflater64::put(uint8_t b, Sink &sink) {
  State &s = *st_;
  if (s.outPos == kWindowSize) {
    sink(std::span<const uint8_t>(s.window, kWindowSize));
    s.outPos = 0;
    s.wrap = true;
    s.flushed = true;
  }
  s.window[s.outPos++] = b;
}

void Inflater64::copyMatch(Sink &sink) {
  State &s = *st_;
  while (s.copy > 0) {
    // A match may need the window handed on twice; the second time waits for the next step, so
    // that no step gives more than one window of output.
    if (s.outPos == kWindowSize && s.flushed) return;
    // Read before put() writes: at a distance of the full window the source is the very slot about
    // to be overwritten.
    const uint8_t b = s.window[s.from];
    s.from = (s.from + 1) & (kWindowSize - 1);
    --s.copy;
    put(b, sink);
  }
}

void Inflater64::storedBlock(Sink &sink) {
  State &s = *st_;
  // Stored data starts on a byte boundary, so the rest of the current byte is dropped. The length
  // is followed by its complement: 5 must come with 0xFFFA.
  takeBits(s.bits & 7);
  const unsigned len = takeBits(16);
  const unsigned nlen = takeBits(16);
  if (len != (~nlen & 0xFFFFu)) corrupted();
  for (unsigned i = 0; i < len; ++i) put(s.bits >= 8 ? static_cast<uint8_t>(takeBits(8)) : takeInputByte(), sink);
  s.mode = BlockHeader;
}

void Inflater64::dynamicTables() {
  State &s = *st_;
  const unsigned nlen = takeBits(5) + 257;
  const unsigned ndist = takeBits(5) + 1;
  const unsigned ncode = takeBits(4) + 4;
  if (nlen > 286) corrupted();
  uint8_t *lengths = s.lengths;
  std::memset(lengths, 0, 19);
  for (unsigned i = 0; i < ncode; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(takeBits(3));
  Code lencode;
  if (!buildCode(lencode, lengths, 19, false)) corrupted();
  unsigned have = 0;
  // The two sets of lengths form one run, so a repeat may cross from literals into distances; at
  // most 286 + 32 = 318 of the 320 entries are filled.
  while (have < nlen + ndist) {
    const unsigned sym = decode(lencode);
    if (sym < 16) {
      lengths[have++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    unsigned repeat;
    if (sym == 16) {
      if (have == 0) corrupted();
      value = lengths[have - 1];
      repeat = 3 + takeBits(2);
    } else if (sym == 17) {
      repeat = 3 + takeBits(3);
    } else {
      repeat = 11 + takeBits(7);
    }
    if (have + repeat > nlen + ndist) corrupted();
    while (repeat--) lengths[have++] = value;
  }
  // Without a code for symbol 256 the block could never end.
  if (lengths[256] == 0) corrupted();
  if (!buildCode(s.lit, lengths, nlen, true)) corrupted();
  if (!buildCode(s.dist, lengths + nlen, ndist, true)) corrupted();
  s.litCode = &s.lit;
  s.distCode = &s.dist;
  s.mode = Codes;
}

bool Inflater64::step(Sink &sink) {
  State &s = *st_;
  s.flushed = false;
  switch (s.mode) {
  case BlockHeader:
    if (s.last) {
      takeBits(s.bits & 7);
      s.mode = Done;
      return step(sink);
    }
    s.last = takeBits(1) != 0;
    switch (takeBits(2)) {
    case 0: s.mode = Stored; break;
    case 1:
      s.litCode = &fixedCodes().lit;
      s.distCode = &fixedCodes().dist;
      s.mode = Codes;
      break;
    case 2: s.mode = Tables; break;
    default: corrupted();
    }
    return true;
  case Stored:
    storedBlock(sink);
    return true;
  case Tables:
    dynamicTables();
    return true;
  case Codes: {
    // A match interrupted by the window limit is finished before a new symbol is read.
    if (s.copy > 0) {
      copyMatch(sink);
      return true;
    }
    const unsigned sym = decode(*s.litCode);
    if (sym < 256) {
      put(static_cast<uint8_t>(sym), sink);
      return true;
    }
    if (sym == 256) {
      s.mode = BlockHeader;
      return true;
    }
    if (sym > 285) corrupted();
    const unsigned li = sym - 257;
    const uint32_t length = kLengthBase[li] + takeBits(kLengthExtra[li]);
    const unsigned dsym = decode(*s.distCode);
    const uint32_t dist = kDistBase[dsym] + takeBits(kDistExtra[dsym]);
    // Before the first hand-over only outPos bytes exist, so with 10 bytes out a distance of 11 is
    // refused; afterwards the whole window is history.
    if (dist > (s.wrap ? kWindowSize : s.outPos)) corrupted();
    s.from = (s.outPos - dist) & (kWindowSize - 1);
    s.copy = length;
    copyMatch(sink);
    return true;
  }
  case Done:
    if (s.outPos) sink(std::span<const uint8_t>(s.window, s.outPos));
    // Makes a further call return false without giving the same bytes out twice.
    s.outPos = 0;
    return false;
  default:
    corrupted();
  }
}

bool Inflater64::unpack(Sink sink) {
  if (rd_.unpackedLeft() == 0) return false;
  return step(sink);
}

}  // namespace qz
