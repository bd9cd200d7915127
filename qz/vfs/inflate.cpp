#include "qz/vfs/inflate.h"

#include "qz/vfs/decodeerror.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qz {

namespace {

constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Whether a code's lengths leave room for all its codes (no oversubscription).
constexpr bool codeFits(const Inflater::DecodeTable &t) {
  uint32_t kraft = 0;
  for (int len = 1; len <= 15; ++len) kraft += uint32_t{t.count[len]} << (15 - len);
  return kraft <= (1u << 15);
}

// Calls visit(symbol, length, code bits in input order) for each code of up to maxLen bits, as
// codes are assigned canonically (by length, then by symbol): what the bit-by-bit walk decodes
// for any code that is not oversubscribed.
template <typename Visit> constexpr void forEachCode(const Inflater::DecodeTable &t, unsigned maxLen, Visit visit) {
  uint32_t code = 0;
  unsigned idx = 0;
  for (unsigned len = 1; len <= maxLen; ++len) {
    for (unsigned k = 0; k < t.count[len]; ++k, ++idx, ++code) {
      uint32_t rev = 0;
      for (unsigned b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
      visit(t.symbol[idx], len, rev);
    }
    code <<= 1;
  }
}

// The 9-bit lookup over a built table.
constexpr void fillFast(Inflater::DecodeTable &t) {
  for (auto &e : t.fast) e = 0;
  t.fastOk = codeFits(t);
  if (!t.fastOk) return;
  forEachCode(t, 9, [&t](unsigned sym, unsigned len, uint32_t rev) {
    for (uint32_t fill = rev; fill < 512; fill += 1u << len) t.fast[fill] = static_cast<uint16_t>((len << 10) | sym);
  });
}

// Table building without the error paths, for the constant fixed tables.
constexpr Inflater::DecodeTable buildFixed(const uint8_t *lengths, int n) {
  Inflater::DecodeTable t{};
  for (int i = 0; i < n; ++i) ++t.count[lengths[i]];
  t.count[0] = 0;
  uint16_t offs[16]{};
  for (int len = 1; len < 15; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + t.count[len]);
  for (int i = 0; i < n; ++i)
    if (lengths[i]) t.symbol[offs[lengths[i]]++] = static_cast<uint16_t>(i);
  fillFast(t);
  return t;
}

constexpr Inflater::DecodeTable makeFixedLit() {
  uint8_t l[288]{};
  for (int i = 0; i < 144; ++i) l[i] = 8;
  for (int i = 144; i < 256; ++i) l[i] = 9;
  for (int i = 256; i < 280; ++i) l[i] = 7;
  for (int i = 280; i < 288; ++i) l[i] = 8;
  return buildFixed(l, 288);
}

constexpr Inflater::DecodeTable makeFixedDist() {
  // All 32 five-bit codes: 30 and 31 decode, and are then refused as distances.
  uint8_t l[32]{};
  for (int i = 0; i < 32; ++i) l[i] = 5;
  return buildFixed(l, 32);
}

constexpr Inflater::DecodeTable kFixedLit = makeFixedLit();
constexpr Inflater::DecodeTable kFixedDist = makeFixedDist();

static_assert(kFixedLit.count[7] == 24 && kFixedLit.count[8] == 152 && kFixedLit.count[9] == 112);
static_assert(kFixedDist.count[5] == 32);

// Fast-loop table entries. The low five bits give the code length to drop, bits 8-12 the extra
// bits that follow the code (or a second-level table's index width), bits 16-31 the value: a
// literal byte, a length or distance base, or where a second-level table starts.
constexpr uint32_t kEntLiteral = 1u << 13;
constexpr uint32_t kEntEnd = 1u << 14;
constexpr uint32_t kEntLink = 1u << 15;
// No code, or a symbol the careful path refuses: the fast loop leaves it to the careful path.
constexpr uint32_t kEntBad = 1u << 7;

constexpr uint32_t litEntry(unsigned sym) {
  if (sym < 256) return kEntLiteral | sym << 16;
  if (sym == 256) return kEntEnd;
  if (sym <= 285) return uint32_t{kLenBase[sym - 257]} << 16 | uint32_t{kLenExtra[sym - 257]} << 8;
  return kEntBad;
}

constexpr uint32_t distEntry(unsigned sym) {
  if (sym < 30) return uint32_t{kDistBase[sym]} << 16 | uint32_t{kDistExtra[sym]} << 8;
  return kEntBad;
}

// Fills a two-level table from a canonical code, as the bit-by-bit walk would decode it; false
// (table unusable) for an oversubscribed code. Every second-level table has the width of the
// longest code less the first level's.
template <typename EntryOf>
constexpr bool buildFastTable(uint32_t *tab, unsigned tabSize, unsigned rootBits, const Inflater::DecodeTable &t,
                              EntryOf entryOf) {
  if (!codeFits(t)) return false;
  unsigned maxLen = 0;
  for (unsigned len = 1; len <= 15; ++len)
    if (t.count[len]) maxLen = len;
  const unsigned rootSize = 1u << rootBits;
  const unsigned subBits = maxLen > rootBits ? maxLen - rootBits : 0;
  for (unsigned i = 0; i < rootSize; ++i) tab[i] = kEntBad;
  unsigned next = rootSize;
  bool fits = true;
  forEachCode(t, 15, [&](unsigned sym, unsigned len, uint32_t rev) {
    const uint32_t e = entryOf(sym) | len;
    if (len <= rootBits) {
      for (uint32_t f = rev; f < rootSize; f += 1u << len) tab[f] = e;
      return;
    }
    uint32_t &root = tab[rev & (rootSize - 1)];
    if (!(root & kEntLink)) {
      if (next + (1u << subBits) > tabSize) {  // cannot happen for a code that fits
        fits = false;
        return;
      }
      root = kEntLink | next << 16 | subBits << 8;
      for (unsigned i = 0; i < (1u << subBits); ++i) tab[next + i] = kEntBad;
      next += 1u << subBits;
    }
    uint32_t *sub = tab + (root >> 16);
    for (uint32_t f = rev >> rootBits; f < (1u << subBits); f += 1u << (len - rootBits)) sub[f] = e;
  });
  return fits;
}

constexpr unsigned kLitRoot = 10, kDistRoot = 8;

struct FixedFast {
  uint32_t lit[1u << kLitRoot];
  uint32_t dist[1u << kDistRoot];
};

constexpr FixedFast makeFixedFast() {
  FixedFast f{};
  buildFastTable(f.lit, 1u << kLitRoot, kLitRoot, kFixedLit, litEntry);
  buildFastTable(f.dist, 1u << kDistRoot, kDistRoot, kFixedDist, distEntry);
  return f;
}

constexpr FixedFast kFixedFast = makeFixedFast();

inline uint64_t load64le(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Room the fast loop wants in the caller's buffer: the longest match, plus the slack its
// chunked copies may write past a match's end.
constexpr size_t kFastOutRoom = 258 + 16;
// Input it wants held: one 8-byte load per symbol.
constexpr int kFastInRoom = 8;

// Copies a match of len bytes from dist back within the same buffer, in chunks that may write
// up to 15 bytes past its end; overlapping sources (dist < len) repeat as they must.
inline void copyMatch(uint8_t *out, size_t dist, size_t len) {
  const uint8_t *src = out - dist;
  uint8_t *const end = out + len;
  if (dist >= 16) {
    do {
      std::memcpy(out, src, 16);
      out += 16;
      src += 16;
    } while (out < end);
  } else if (dist >= 8) {
    do {
      std::memcpy(out, src, 8);
      out += 8;
      src += 8;
    } while (out < end);
  } else if (dist == 1) {
    uint64_t v = 0x0101010101010101ull * *src;
    do {
      std::memcpy(out, &v, 8);
      out += 8;
    } while (out < end);
  } else {
    do *out++ = *src++;
    while (out < end);
  }
}

}  // namespace

void inflateBuildTable(Inflater::DecodeTable &t, std::span<const uint8_t> lengths) {
  if (lengths.empty()) throwDecodeError("invalid lengths");
  std::memset(&t, 0, sizeof t);
  for (uint8_t len : lengths) {
    if (len > 15) throwDecodeError("invalid lengths");
    ++t.count[len];
  }
  t.count[0] = 0;
  uint32_t offs[16]{};
  for (int len = 1; len < 15; ++len) offs[len + 1] = offs[len] + t.count[len];
  for (size_t i = 0; i < lengths.size(); ++i) {
    uint8_t len = lengths[i];
    if (!len) continue;
    if (offs[len] > 287) throwDecodeError("invalid lengths");
    t.symbol[offs[len]++] = static_cast<uint16_t>(i);
  }
  fillFast(t);
}

void Inflater::setup(bool raw) {
  inPos_ = 0;
  inCount_ = 0;
  inExhausted_ = false;
  bitBuf_ = 0;
  bitsLeft_ = 0;
  winPos_ = 0;
  final_ = false;
  pending_ = 0;
  matchDist_ = 0;
  litTable_ = distTable_ = nullptr;
  litFast_ = distFast_ = nullptr;
  raw_ = raw;
  state_ = raw ? BlockHeader : ZlibHeader;
}

uint8_t Inflater::takeByte(ReadFn &read) {
  if (inExhausted_) throwDecodeError("out of data for inflate");
  if (inPos_ >= inCount_) {
    inPos_ = 0;
    inCount_ = 0;
    int got = read(std::span<uint8_t>(input_, kInputSize));
    if (got <= 0) {
      inExhausted_ = true;
      throwDecodeError(got < 0 ? "inflate read error" : "out of data for inflate");
    }
    // A callback claiming more than the buffer holds would make us read past it.
    inCount_ = got > static_cast<int>(kInputSize) ? static_cast<int>(kInputSize) : got;
  }
  return input_[inPos_++];
}

unsigned Inflater::takeBit(ReadFn &read) {
  if (bitsLeft_ == 0) {
    bitBuf_ = takeByte(read);
    bitsLeft_ = 7;
  } else {
    --bitsLeft_;
  }
  unsigned bit = bitBuf_ & 1u;
  bitBuf_ >>= 1;
  return bit;
}

unsigned Inflater::peekBits(uint32_t &bits) const {
  bits = bitBuf_;
  unsigned n = static_cast<unsigned>(bitsLeft_);
  int avail = inCount_ - inPos_;
  if (avail >= 1) {
    bits |= uint32_t{input_[inPos_]} << n;
    n += 8;
  }
  if (avail >= 2) {
    bits |= uint32_t{input_[inPos_ + 1]} << n;
    n += 8;
  }
  return n;
}

// Takes n bits that peekBits reported as held, leaving the state as n calls of takeBit would.
void Inflater::dropBits(unsigned n) {
  if (n <= static_cast<unsigned>(bitsLeft_)) {
    bitBuf_ = static_cast<uint16_t>(bitBuf_ >> n);
    bitsLeft_ -= static_cast<int>(n);
    return;
  }
  n -= static_cast<unsigned>(bitsLeft_);
  for (;;) {
    uint8_t b = input_[inPos_++];
    if (n <= 8) {
      bitBuf_ = static_cast<uint16_t>(b >> n);
      bitsLeft_ = static_cast<int>(8 - n);
      return;
    }
    n -= 8;
  }
}

unsigned Inflater::takeBits(ReadFn &read, int n) {
  uint32_t bits;
  if (n > 0 && peekBits(bits) >= static_cast<unsigned>(n)) {
    dropBits(static_cast<unsigned>(n));
    return bits & ((1u << n) - 1);
  }
  unsigned v = 0;
  for (int k = 0; k < n; ++k) v |= takeBit(read) << k;
  return v;
}

unsigned Inflater::decodeSymbol(ReadFn &read, const DecodeTable &t) {
  uint32_t bits;
  if (t.fastOk && peekBits(bits) >= 9) {
    unsigned e = t.fast[bits & 511];
    if (e) {
      dropBits(e >> 10);
      return e & 1023;
    }
  }
  // Codes longer than 9 bits, the end of the input, and codes that match nothing: bit by bit.
  int code = 0, first = 0;
  for (int len = 1;; ++len) {
    if (len > 15) throwDecodeError("invalid symbol");
    unsigned bit = takeBit(read);
    first += t.count[len];
    code = 2 * code + static_cast<int>(bit) - t.count[len];
    if (code < 0) break;
  }
  int idx = first + code;
  if (idx < 0 || idx > 287) throwDecodeError("invalid symbol");
  return t.symbol[idx];
}

void Inflater::put(uint8_t b) {
  if (winPos_ >= kWindowSize) {
    std::memmove(window_, window_ + kWindowSize / 2, kWindowSize / 2);
    winPos_ = kWindowSize / 2;
  }
  window_[winPos_++] = b;
}

// The Adler-32 sums over bytes produced; the output is summed in batches, before the trailer is
// compared and when a call returns. Each run of up to 5552 bytes is summed apart, in sums that
// cannot overflow, and folded in: s1 is the bytes' sum, s2 the sum of each byte times the number
// of bytes from it to the run's end (itself included).
void Inflater::adlerUpdate(const uint8_t *p, size_t n) {
  if (raw_) return;
  while (n > 0) {
    const uint32_t k = static_cast<uint32_t>(std::min<size_t>(n, adlerCountdown_));
    uint32_t s1 = 0, s2 = 0;
    for (uint32_t i = 0; i < k; ++i) {
      s1 += p[i];
      s2 += (k - i) * uint32_t{p[i]};
    }
    const uint64_t a2 = uint64_t{adler2_} + uint64_t{k} * adler1_ + s2;
    adler1_ = static_cast<uint32_t>((uint64_t{adler1_} + s1) % 65521);
    adler2_ = static_cast<uint32_t>(a2 % 65521);
    p += k;
    n -= k;
    adlerCountdown_ -= k;
    if (adlerCountdown_ == 0) adlerCountdown_ = 5552;
  }
}

void Inflater::readZlibHeader(ReadFn &read) {
  unsigned cmf = takeByte(read);
  unsigned flg = takeByte(read);
  if ((cmf * 256 + flg) % 31 != 0) throwDecodeError("invalid zlib checksum");
  if ((cmf & 15) != 8) throwDecodeError("invalid compression method");
  if ((cmf >> 4) > 7) throwDecodeError("invalid window size");
  if (flg & 0x20) throwDecodeError("preset dictionaries are not supported");
  adler1_ = 1;
  adler2_ = 0;
  adlerCountdown_ = 5552;
  state_ = BlockHeader;
}

void Inflater::readTrailer(ReadFn &read) {
  bitsLeft_ = 0;
  uint32_t want = 0;
  for (int i = 0; i < 4; ++i) want = (want << 8) | takeByte(read);
  uint32_t have = ((adler2_ % 65521) << 16) | (adler1_ % 65521);
  if (want != have) throwDecodeError("invalid checksum");
}

void Inflater::startStored(ReadFn &read) {
  bitsLeft_ = 0;
  unsigned len = takeByte(read);
  len |= static_cast<unsigned>(takeByte(read)) << 8;
  unsigned nlen = takeByte(read);
  nlen |= static_cast<unsigned>(takeByte(read)) << 8;
  if (nlen != (~len & 0xFFFFu)) throwDecodeError("invalid uncompressed block length");
  pending_ = len;
  state_ = StoredData;
}

void Inflater::readDynamicTables(ReadFn &read) {
  unsigned hlit = takeBits(read, 5) + 257;
  unsigned hdist = takeBits(read, 5) + 1;
  unsigned hclen = takeBits(read, 4) + 4;
  uint8_t lengths[320];
  std::memset(lengths, 0, sizeof lengths);
  for (unsigned i = 0; i < hclen; ++i) lengths[kCodeLenOrder[i]] = static_cast<uint8_t>(takeBits(read, 3));
  // The code-length code goes into the literal table's storage; it is rebuilt right after.
  inflateBuildTable(dynLit_, std::span<const uint8_t>(lengths, 19));
  std::memset(lengths, 0, sizeof lengths);
  unsigned idx = 0;
  while (idx < hlit + hdist) {
    unsigned sym = decodeSymbol(read, dynLit_);
    if (sym <= 15) {
      lengths[idx++] = static_cast<uint8_t>(sym);
      continue;
    }
    unsigned rep;
    uint8_t val = 0;
    if (sym == 16) {
      if (idx == 0) throwDecodeError("invalid tree");
      val = lengths[idx - 1];
      rep = 3 + takeBits(read, 2);
    } else if (sym == 17) {
      rep = 3 + takeBits(read, 3);
    } else if (sym == 18) {
      rep = 11 + takeBits(read, 7);
    } else {
      throwDecodeError("invalid tree symbol");
    }
    if (idx + rep > sizeof lengths) throwDecodeError("invalid tree");
    std::memset(lengths + idx, val, rep);
    idx += rep;
  }
  inflateBuildTable(dynLit_, std::span<const uint8_t>(lengths, hlit));
  inflateBuildTable(dynDist_, std::span<const uint8_t>(lengths + hlit, hdist));
  buildFastTables();
}

void Inflater::buildFastTables() {
  static_assert(kLitRoot == kLitRootBits && kDistRoot == kDistRootBits);
  litFast_ = distFast_ = nullptr;
  if (!buildFastTable(dynLitFast_, kLitFastSize, kLitRootBits, dynLit_, litEntry)) return;
  if (!buildFastTable(dynDistFast_, kDistFastSize, kDistRootBits, dynDist_, distEntry)) return;
  litFast_ = dynLitFast_;
  distFast_ = dynDistFast_;
}

void Inflater::windowAppend(const uint8_t *p, size_t n) {
  constexpr uint32_t kHalf = kWindowSize / 2;
  if (winPos_ + n <= kWindowSize) {
    std::memcpy(window_ + winPos_, p, n);
    winPos_ += static_cast<uint32_t>(n);
  } else if (n >= kHalf) {
    std::memcpy(window_, p + n - kHalf, kHalf);
    winPos_ = kHalf;
  } else {
    // Keep the newest bytes so that the window again holds its newer half.
    const uint32_t keep = kHalf - static_cast<uint32_t>(n);
    std::memmove(window_, window_ + winPos_ - keep, keep);
    std::memcpy(window_ + keep, p, n);
    winPos_ = kHalf;
  }
}

size_t Inflater::fastRun(uint8_t *const dest, size_t n, const size_t size) {
  const uint8_t *in = input_ + inPos_;
  const uint8_t *const inLast = input_ + inCount_ - kFastInRoom;
  uint64_t bits = bitBuf_ & ((1u << bitsLeft_) - 1);
  unsigned nbits = static_cast<unsigned>(bitsLeft_);
  uint8_t *out = dest + n;
  uint8_t *const outLast = dest + size - kFastOutRoom;
  uint8_t *const begin = out;  // the window holds everything before this
  const uint32_t *const lt = litFast_;
  const uint32_t *const dt = distFast_;
  constexpr uint64_t kLitMask = (1u << kLitRootBits) - 1, kDistMask = (1u << kDistRootBits) - 1;

  while (in <= inLast && out <= outLast) {
    // Whole bytes only, so that at least 56 bits are held: enough for any symbol with its
    // length and distance and their extra bits.
    bits |= load64le(in) << nbits;
    in += (63 - nbits) >> 3;
    nbits |= 56;
    const uint64_t heldBits = bits;
    const unsigned heldCount = nbits;

    uint32_t e = lt[bits & kLitMask];
    if (e & kEntLink) e = lt[(e >> 16) + ((bits >> kLitRootBits) & ((1u << ((e >> 8) & 31)) - 1))];
    if (e & kEntLiteral) {
      bits >>= e & 31;
      nbits -= e & 31;
      *out++ = static_cast<uint8_t>(e >> 16);
      continue;
    }
    if (e & kEntBad) break;
    bits >>= e & 31;
    nbits -= e & 31;
    if (e & kEntEnd) {
      state_ = BlockHeader;
      break;
    }
    unsigned extra = (e >> 8) & 31;
    const size_t len = (e >> 16) + (bits & ((1u << extra) - 1));
    bits >>= extra;
    nbits -= extra;

    e = dt[bits & kDistMask];
    if (e & kEntLink) e = dt[(e >> 16) + ((bits >> kDistRootBits) & ((1u << ((e >> 8) & 31)) - 1))];
    if (e & kEntBad) {
      bits = heldBits;
      nbits = heldCount;
      break;
    }
    bits >>= e & 31;
    nbits -= e & 31;
    extra = (e >> 8) & 31;
    const size_t dist = (e >> 16) + (bits & ((1u << extra) - 1));
    bits >>= extra;
    nbits -= extra;

    const size_t inCall = static_cast<size_t>(out - dest);
    if (dist <= inCall) {
      copyMatch(out, dist, len);
      out += len;
      continue;
    }
    const size_t sinceBegin = static_cast<size_t>(out - begin);
    if (dist > winPos_ + sinceBegin) {
      // Reaches before the first byte: the careful path reports it.
      bits = heldBits;
      nbits = heldCount;
      break;
    }
    // The match starts in the window (which ends where `begin` starts) and may run on into
    // this call's output.
    const size_t fromWindow = std::min(len, dist - sinceBegin);
    std::memcpy(out, window_ + winPos_ - (dist - sinceBegin), fromWindow);
    if (len > fromWindow) copyMatch(out + fromWindow, dist, len - fromWindow);
    out += len;
  }

  // Hand the whole bytes not used back to the input buffer.
  in -= nbits >> 3;
  nbits &= 7;
  inPos_ = static_cast<int>(in - input_);
  bitBuf_ = static_cast<uint16_t>(bits & ((1u << nbits) - 1));
  bitsLeft_ = static_cast<int>(nbits);
  windowAppend(begin, static_cast<size_t>(out - begin));
  return static_cast<size_t>(out - dest);
}

size_t Inflater::run(std::span<uint8_t> dest, ReadFn &read) {
  uint8_t *out = dest.data();
  const size_t size = dest.size();
  size_t n = 0;
  size_t summed = 0;
  auto sum = [&] {
    adlerUpdate(out + summed, n - summed);
    summed = n;
  };
  while (n < size) {
    switch (state_) {
    case ZlibHeader:
      readZlibHeader(read);
      break;
    case BlockHeader: {
      if (final_) {
        sum();
        if (!raw_) readTrailer(read);
        final_ = false;
        state_ = Done;
        break;
      }
      final_ = takeBit(read) != 0;
      unsigned type = takeBits(read, 2);
      if (type == 0) {
        startStored(read);
      } else if (type == 1) {
        litTable_ = &kFixedLit;
        distTable_ = &kFixedDist;
        litFast_ = kFixedFast.lit;
        distFast_ = kFixedFast.dist;
        pending_ = 0;
        state_ = HuffmanData;
      } else if (type == 2) {
        litTable_ = distTable_ = nullptr;
        litFast_ = distFast_ = nullptr;
        readDynamicTables(read);
        litTable_ = &dynLit_;
        distTable_ = &dynDist_;
        pending_ = 0;
        state_ = HuffmanData;
      } else {
        throwDecodeError("invalid input block type");
      }
      break;
    }
    case StoredData:
      while (n < size && pending_ > 0) {
        if (inPos_ < inCount_) {
          // What the input buffer holds goes across in one piece.
          size_t k = std::min<size_t>({pending_, size - n, static_cast<size_t>(inCount_ - inPos_)});
          std::memcpy(out + n, input_ + inPos_, k);
          windowAppend(out + n, k);
          inPos_ += static_cast<int>(k);
          n += k;
          pending_ -= static_cast<uint32_t>(k);
          continue;
        }
        uint8_t b = takeByte(read);
        out[n++] = b;
        put(b);
        --pending_;
      }
      if (pending_ == 0) state_ = BlockHeader;
      break;
    case HuffmanData:
      while (n < size) {
        if (pending_ > 0) {
          // As many match bytes as fit both the output and the window before its next move.
          size_t k = std::min<size_t>({pending_, size - n, kWindowSize - winPos_});
          if (k == 0) {
            uint8_t b = window_[winPos_ - matchDist_];
            out[n++] = b;
            put(b);
            --pending_;
            continue;
          }
          const uint8_t *from = window_ + winPos_ - matchDist_;
          uint8_t *to = window_ + winPos_;
          for (size_t i = 0; i < k; ++i) to[i] = from[i];  // byte by byte: source and copy overlap
          std::memcpy(out + n, to, k);
          winPos_ += static_cast<uint32_t>(k);
          n += k;
          pending_ -= static_cast<uint32_t>(k);
          continue;
        }
        if (litFast_ && size - n >= kFastOutRoom && inCount_ - inPos_ >= kFastInRoom) {
          n = fastRun(out, n, size);
          if (state_ != HuffmanData) break;
          // Whatever stopped the fast loop is for the careful path: one symbol at least.
        }
        unsigned sym = decodeSymbol(read, *litTable_);
        if (sym < 256) {
          out[n++] = static_cast<uint8_t>(sym);
          put(static_cast<uint8_t>(sym));
        } else if (sym == 256) {
          // Carry on into the next block: a call that happened to end on a block boundary
          // must not look like the end of the stream.
          state_ = BlockHeader;
          break;
        } else if (sym <= 285) {
          unsigned li = sym - 257;
          unsigned len = kLenBase[li] + takeBits(read, kLenExtra[li]);
          unsigned ds = decodeSymbol(read, *distTable_);
          if (ds > 29) throwDecodeError("invalid distance");
          unsigned dist = kDistBase[ds] + takeBits(read, kDistExtra[ds]);
          if (dist > winPos_) throwDecodeError("invalid distance");
          pending_ = len;
          matchDist_ = dist;
        } else {
          throwDecodeError("invalid symbol");
        }
      }
      break;
    case Done:
      sum();
      return n;
    default:
      throwDecodeError("dead stream");
    }
  }
  sum();
  return n;
}

std::span<uint8_t> Inflater::inflate(std::span<uint8_t> dest, ReadFn read) {
  if (dest.empty()) return dest.first(0);
  try {
    return dest.first(run(dest, read));
  } catch (...) {
    state_ = Dead;
    litTable_ = distTable_ = nullptr;
    litFast_ = distFast_ = nullptr;
    final_ = false;
    throw;
  }
}

}  // namespace qz
