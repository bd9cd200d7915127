#include "qz/vfs/inflate.h"

#include "qz/vfs/decodeerror.h"

#include <algorithm>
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

// The 9-bit lookup over a built table: codes are assigned canonically (by length, then by
// symbol), which is what the bit-by-bit walk decodes for any code that is not oversubscribed.
constexpr void fillFast(Inflater::DecodeTable &t) {
  for (auto &e : t.fast) e = 0;
  uint32_t kraft = 0;
  for (int len = 1; len <= 15; ++len) kraft += uint32_t{t.count[len]} << (15 - len);
  t.fastOk = kraft <= (1u << 15);
  if (!t.fastOk) return;
  uint32_t code = 0;
  int idx = 0;
  for (int len = 1; len <= 9; ++len) {
    for (int k = 0; k < t.count[len]; ++k, ++idx, ++code) {
      uint32_t rev = 0;
      for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
      for (uint32_t fill = rev; fill < 512; fill += 1u << len)
        t.fast[fill] = static_cast<uint16_t>((len << 10) | t.symbol[idx]);
    }
    code <<= 1;
  }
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
// compared and when a call returns.
void Inflater::adlerUpdate(const uint8_t *p, size_t n) {
  if (raw_) return;
  for (size_t i = 0; i < n; ++i) {
    adler1_ += p[i];
    adler2_ += adler1_;
    if (--adlerCountdown_ == 0) {
      adlerCountdown_ = 5552;
      adler1_ %= 65521;
      adler2_ %= 65521;
    }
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
        pending_ = 0;
        state_ = HuffmanData;
      } else if (type == 2) {
        litTable_ = distTable_ = nullptr;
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
    final_ = false;
    throw;
  }
}

}  // namespace qz
