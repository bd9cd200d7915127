#include "qz/vfs/lzmadec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qz/vfs/decodeerror.h"

namespace qz {

namespace {

constexpr unsigned kNumStates = 12;
constexpr unsigned kNumLitStates = 7;
constexpr uint32_t kTopValue = 1u << 24;
constexpr unsigned kModelBits = 11;
constexpr uint16_t kProbInit = 1u << (kModelBits - 1);
constexpr unsigned kMoveBits = 5;
constexpr unsigned kMatchMinLen = 2;
constexpr unsigned kEndPosModelIndex = 14;
constexpr unsigned kNumAlignBits = 4;

// Layout of the probability array.
constexpr unsigned kIsMatch = 0;
constexpr unsigned kIsRep = kIsMatch + (kNumStates << 4);
constexpr unsigned kIsRepG0 = kIsRep + kNumStates;
constexpr unsigned kIsRepG1 = kIsRepG0 + kNumStates;
constexpr unsigned kIsRepG2 = kIsRepG1 + kNumStates;
constexpr unsigned kIsRep0Long = kIsRepG2 + kNumStates;
constexpr unsigned kPosSlot = kIsRep0Long + (kNumStates << 4);
constexpr unsigned kSpecPos = kPosSlot + (4 << 6);
constexpr unsigned kAlign = kSpecPos + 128 - kEndPosModelIndex;
constexpr unsigned kLenChoice = 0, kLenChoice2 = 1, kLenLow = 2, kLenMid = kLenLow + (16 << 3), kLenHigh = kLenMid + (16 << 3);
constexpr unsigned kLenCoderSize = kLenHigh + 256;
constexpr unsigned kLenCoder = kAlign + (1u << kNumAlignBits);
constexpr unsigned kRepLenCoder = kLenCoder + kLenCoderSize;
constexpr unsigned kLiteral = kRepLenCoder + kLenCoderSize;
static_assert(kLiteral == 0x736);

constexpr size_t probCount(const LzmaProps &p) { return kLiteral + (size_t{0x300} << (p.lc + p.lp)); }

// The range decoder. In the dry mode nothing is learned (probabilities stay), and running past
// the end of the input is noted rather than read; the real mode uses it only as a guard.
template <bool Dry> struct RangeCoder {
  uint32_t range, code;
  const uint8_t *p, *end;
  bool ranShort = false;

  void normalize() {
    if (range < kTopValue) {
      range <<= 8;
      if (p < end) {
        code = (code << 8) | *p++;
      } else {
        code <<= 8;
        ranShort = true;
      }
    }
  }
  unsigned bit(uint16_t &prob) {
    normalize();
    uint32_t bound = (range >> kModelBits) * prob;
    if (code < bound) {
      range = bound;
      if constexpr (!Dry) prob = static_cast<uint16_t>(prob + (((1u << kModelBits) - prob) >> kMoveBits));
      return 0;
    }
    range -= bound;
    code -= bound;
    if constexpr (!Dry) prob = static_cast<uint16_t>(prob - (prob >> kMoveBits));
    return 1;
  }
  // The same as bit, without branches: for bits that are about as often 0 as 1, where a
  // branch would often be guessed wrong.
  unsigned bitFree(uint16_t &prob) {
    normalize();
    const uint32_t pr = prob;
    const uint32_t bound = (range >> kModelBits) * pr;
    const uint32_t one = code >= bound;
    const uint32_t mask = 0u - one;
    range = (bound & ~mask) | ((range - bound) & mask);
    code -= bound & mask;
    if constexpr (!Dry) {
      const uint32_t up = pr + (((1u << kModelBits) - pr) >> kMoveBits), down = pr - (pr >> kMoveBits);
      prob = static_cast<uint16_t>(up ^ ((up ^ down) & mask));
    }
    return one;
  }
  uint32_t direct(unsigned n) {
    uint32_t r = 0;
    while (n--) {
      normalize();
      range >>= 1;
      // These bits are as random as the data: no branch on them.
      const uint32_t b = code >= range;
      code -= range & (0u - b);
      r = (r << 1) | b;
    }
    return r;
  }
  unsigned tree(uint16_t *probs, unsigned n) {
    unsigned m = 1;
    for (unsigned i = 0; i < n; ++i) m = (m << 1) | bit(probs[m]);
    return m - (1u << n);
  }
  unsigned reverse(uint16_t *probs, unsigned n) {
    unsigned m = 1, sym = 0;
    for (unsigned i = 0; i < n; ++i) {
      unsigned b = bitFree(probs[m]);
      m = (m << 1) | b;
      sym |= b << i;
    }
    return sym;
  }
  unsigned length(uint16_t *probs, unsigned posState) {
    if (bit(probs[kLenChoice]) == 0) return tree(probs + kLenLow + (posState << 3), 3);
    if (bit(probs[kLenChoice2]) == 0) return 8 + tree(probs + kLenMid + (posState << 3), 3);
    return 16 + tree(probs + kLenHigh, 8);
  }
};

enum SymbolResult { SymOk, SymError, SymEndMark, SymShort };

inline uint8_t dicByteBack(const LzmaDecoderState &s, uint32_t dist) {
  // dist is 0-based (0 = the last byte written); validated against what has been decoded.
  size_t pos = s.dicPos;
  size_t back = size_t{dist} + 1;
  return s.dic[pos >= back ? pos - back : pos + s.dicBufSize - back];
}

// Copies up to 16 bytes between places that do not overlap, in two fixed-size moves that may
// overlap each other (quicker than a library call for a size known only at run time).
template <typename Word> inline void copyTwoWords(uint8_t *to, const uint8_t *from, size_t n) {
  Word a, b;
  std::memcpy(&a, from, sizeof a);
  std::memcpy(&b, from + n - sizeof b, sizeof b);
  std::memcpy(to, &a, sizeof a);
  std::memcpy(to + n - sizeof b, &b, sizeof b);
}

inline void copyShort(uint8_t *to, const uint8_t *from, size_t n) {
  if (n >= 8) copyTwoWords<uint64_t>(to, from, n);
  else if (n >= 4) copyTwoWords<uint32_t>(to, from, n);
  else if (n >= 2) copyTwoWords<uint16_t>(to, from, n);
  else if (n == 1) *to = *from;
}

// Copies cur bytes from src to pos within the dictionary (src is older, at most one wrap
// behind); nothing past pos + cur is written, since those bytes are still history.
inline void copyInDictionary(uint8_t *dic, size_t bufSize, size_t pos, size_t src, size_t cur) {
  if (src < pos && cur > 16) {
    // Source and copy in one piece: each memcpy takes only bytes already in place, and the
    // part already repeated doubles every time.
    uint8_t *to = dic + pos;
    const uint8_t *from = dic + src;
    while (cur > 0) {
      const size_t k = std::min<size_t>(cur, static_cast<size_t>(to - from));
      std::memcpy(to, from, k);
      to += k;
      cur -= k;
    }
    return;
  }
  if (src < pos && pos - src >= cur) {
    copyShort(dic + pos, dic + src, cur);
    return;
  }
  for (size_t i = 0; i < cur; ++i) {
    dic[pos++] = dic[src++];
    if (src == bufSize) src = 0;
  }
}

// Copies the pending match (all of it, or up to the output limit; the rest stays pending).
inline void copyMatch(LzmaDecoderState &s, size_t dicLimit) {
  if (s.remainLen == 0 || s.dicPos >= dicLimit) return;
  size_t room = dicLimit - s.dicPos;
  unsigned cur = static_cast<unsigned>(std::min<size_t>(s.remainLen, room));
  uint32_t r0 = s.reps[0];
  size_t src = s.dicPos >= size_t{r0} + 1 ? s.dicPos - r0 - 1 : s.dicPos + s.dicBufSize - r0 - 1;
  copyInDictionary(s.dic.bytes.get(), s.dicBufSize, s.dicPos, src, cur);
  s.dicPos += cur;
  s.processedPos += cur;
  s.remainLen -= cur;
}

// Decodes one symbol. The dry run only finds out whether the input holds all of it.
template <bool Dry> SymbolResult decodeSymbol(LzmaDecoderState &s, RangeCoder<Dry> &rc, size_t dicLimit) {
  uint16_t *probs = s.probs.data();
  unsigned state = s.state;
  const unsigned pbMask = (1u << s.prop.pb) - 1;
  const unsigned posState = s.processedPos & pbMask;
  const bool haveData = s.processedPos != 0 || s.checkDicSize != 0;

  if (rc.bit(probs[kIsMatch + (state << 4) + posState]) == 0) {
    uint16_t *lit = probs + kLiteral;
    if (haveData) {
      unsigned prev = dicByteBack(s, 0);
      unsigned lpMask = (1u << s.prop.lp) - 1;
      lit += 0x300 * (((s.processedPos & lpMask) << s.prop.lc) + (prev >> (8 - s.prop.lc)));
    }
    unsigned sym = 1;
    if (state >= kNumLitStates) {
      // After a match the literal is coded against the byte at the last distance: while the
      // bits agree with that byte's, each is coded with the models at 0x100 + 0x100 * its bit;
      // from the first disagreement on, with the plain ones. `offs` is 0x100 while they agree
      // and 0 after, which keeps the loop at eight rounds without a branch on the bits.
      unsigned matchByte = dicByteBack(s, s.reps[0]);
      unsigned offs = 0x100;
      for (int i = 0; i < 8; ++i) {
        const unsigned matchBit = (matchByte >> 7) & 1;
        matchByte <<= 1;
        const unsigned b = rc.bitFree(lit[offs + (offs & (matchBit << 8)) + sym]);
        sym = (sym << 1) | b;
        offs &= 0u - (1u ^ b ^ matchBit);
      }
    } else {
      for (int i = 0; i < 8; ++i) sym = (sym << 1) | rc.bitFree(lit[sym]);
    }
    if (rc.ranShort) return SymShort;
    if constexpr (!Dry) {
      s.dic[s.dicPos++] = static_cast<uint8_t>(sym);
      ++s.processedPos;
      s.state = state < 4 ? 0 : (state < 10 ? state - 3 : state - 6);
    }
    return SymOk;
  }

  uint32_t r0 = s.reps[0], r1 = s.reps[1], r2 = s.reps[2], r3 = s.reps[3];
  unsigned len;
  if (rc.bit(probs[kIsRep + state]) == 0) {
    len = rc.length(probs + kLenCoder, posState);
    unsigned lenState = len < 3 ? len : 3;
    unsigned slot = rc.tree(probs + kPosSlot + (lenState << 6), 6);
    uint32_t dist;
    if (slot < 4) {
      dist = slot;
    } else {
      unsigned nd = (slot >> 1) - 1;
      dist = (2u | (slot & 1)) << nd;
      if (slot < kEndPosModelIndex) {
        dist += rc.reverse(probs + kSpecPos + dist - slot - 1, nd);
      } else {
        dist += rc.direct(nd - kNumAlignBits) << kNumAlignBits;
        dist += rc.reverse(probs + kAlign, kNumAlignBits);
      }
    }
    if (rc.ranShort) return SymShort;
    if (dist == 0xFFFFFFFFu) return SymEndMark;
    r3 = r2;
    r2 = r1;
    r1 = r0;
    r0 = dist;
    state = state < kNumLitStates ? 7 : 10;
    if constexpr (!Dry) {
      uint32_t limit = s.checkDicSize == 0 ? s.processedPos : s.checkDicSize;
      if (dist >= limit || dist >= s.dicBufSize) return SymError;
    }
  } else {
    if (!haveData) return rc.ranShort ? SymShort : SymError;
    if (rc.bit(probs[kIsRepG0 + state]) == 0) {
      if (rc.bit(probs[kIsRep0Long + (state << 4) + posState]) == 0) {
        if (rc.ranShort) return SymShort;
        if constexpr (!Dry) {
          s.dic[s.dicPos] = dicByteBack(s, r0);
          ++s.dicPos;
          ++s.processedPos;
          s.state = state < kNumLitStates ? 9 : 11;
        }
        return SymOk;
      }
    } else {
      uint32_t dist;
      if (rc.bit(probs[kIsRepG1 + state]) == 0) {
        dist = r1;
      } else {
        if (rc.bit(probs[kIsRepG2 + state]) == 0) {
          dist = r2;
        } else {
          dist = r3;
          r3 = r2;
        }
        r2 = r1;
      }
      r1 = r0;
      r0 = dist;
    }
    len = rc.length(probs + kRepLenCoder, posState);
    if (rc.ranShort) return SymShort;
    state = state < kNumLitStates ? 8 : 11;
  }

  if constexpr (!Dry) {
    s.reps[0] = r0;
    s.reps[1] = r1;
    s.reps[2] = r2;
    s.reps[3] = r3;
    s.state = state;
    s.remainLen = len + kMatchMinLen;
    copyMatch(s, dicLimit);
  } else {
    (void)dicLimit;
  }
  return SymOk;
}

// Whether the bytes at [p, p+n) hold the whole next symbol.
bool symbolAvailable(LzmaDecoderState &s, const uint8_t *p, size_t n) {
  RangeCoder<true> rc{s.range, s.code, p, p + n};
  return decodeSymbol<true>(s, rc, s.dicPos) != SymShort;
}

void initState(LzmaDecoderState &s) {
  std::fill(s.probs.begin(), s.probs.end(), kProbInit);
  s.reps[0] = s.reps[1] = s.reps[2] = s.reps[3] = 0;
  s.state = 0;
  s.needInitState = false;
}

void updateCheckSize(LzmaDecoderState &s) {
  if (s.checkDicSize == 0 && s.processedPos >= s.dicBufSize) s.checkDicSize = static_cast<uint32_t>(s.dicBufSize);
}

// Decodes symbols from [*pp, end) while the dictionary has room; every symbol starts at or
// before bufLimit, so (outside the dry-checked single-symbol case) at least
// kRequiredInputMax bytes are there.
int decodeRun(LzmaDecoderState &s, size_t dicLimit, const uint8_t **pp, const uint8_t *end, const uint8_t *bufLimit) {
  RangeCoder<false> rc{s.range, s.code, *pp, end};
  int res = LzmaOk;
  do {
    SymbolResult r = decodeSymbol<false>(s, rc, dicLimit);
    if (r == SymEndMark) {
      s.finishedWithMark = true;
      break;
    }
    if (r != SymOk || rc.ranShort) {
      res = LzmaErrorData;
      break;
    }
    updateCheckSize(s);
  } while (s.dicPos < dicLimit && rc.p < bufLimit);
  s.range = rc.range;
  s.code = rc.code;
  *pp = rc.p;
  updateCheckSize(s);
  return res;
}

// Makes the dictionary buffer n bytes, keeping what it holds (the new bytes are not filled);
// false when memory runs out.
bool resizeDictionary(LzmaDecoderState::Dictionary &d, size_t n) {
  std::unique_ptr<uint8_t[]> b(new (std::nothrow) uint8_t[n]);
  if (!b) return false;
  if (d.size) std::memcpy(b.get(), d.bytes.get(), std::min(d.size, n));
  d.bytes = std::move(b);
  d.size = n;
  return true;
}

}  // namespace

int lzmaDecodeProps(LzmaProps &props, std::span<const uint8_t> data) {
  if (data.size() < 5) return LzmaErrorUnsupported;
  unsigned d = data[0];
  if (d >= 9 * 5 * 5) return LzmaErrorUnsupported;
  uint32_t dic = uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24;
  props.dicSize = dic < 4096 ? 4096 : dic;
  props.lc = d % 9;
  d /= 9;
  props.lp = d % 5;
  props.pb = d / 5;
  return LzmaOk;
}

uint32_t lzmaDictBufferSize(uint32_t dicSize) {
  uint64_t mask;
  if (dicSize < (4u << 20)) mask = (1u << 12) - 1;
  else if (dicSize < (1u << 30)) mask = (1u << 20) - 1;
  else mask = (4u << 20) - 1;
  uint64_t r = (uint64_t{dicSize} + mask) & ~mask;
  return r > 0xFFFFFFFFu ? dicSize : static_cast<uint32_t>(r);
}

int lzmaDecoderAllocate(LzmaDecoderState &s, std::span<const uint8_t> props, uint64_t usableSize) {
  LzmaProps p;
  if (int r = lzmaDecodeProps(p, props); r != LzmaOk) return r;
  uint64_t want = lzmaDictBufferSize(p.dicSize);
  uint64_t usable = (usableSize + 4095) & ~uint64_t{4095};
  if (usable < 4096) usable = 4096;
  if (want > usable) want = usable;
  try {
    size_t n = probCount(p);
    if (s.probs.size() != n) {
      s.probs.clear();
      s.probs.shrink_to_fit();
      s.probs.resize(n);
    }
  } catch (const std::bad_alloc &) {
    return LzmaErrorMem;
  }
  if (s.dicBufSize != want || s.dic.size == 0) {
    // The old buffer goes first, so that the two never take memory together.
    s.dic = {};
    s.dicBufSize = 0;
    if (!resizeDictionary(s.dic, std::min<size_t>(want, LzmaDecoderState::kDictionaryUpFront))) return LzmaErrorMem;
  }
  s.dicBufSize = static_cast<size_t>(want);
  s.prop = p;
  return LzmaOk;
}

void lzmaDecoderInit(LzmaDecoderState &s) {
  s.needFlush = true;
  s.needInitState = true;
  s.finishedWithMark = false;
  s.remainLen = 0;
  s.tempBufSize = 0;
  s.dicPos = 0;
  s.processedPos = 0;
  s.checkDicSize = 0;
}

int lzmaDecodeToDic(LzmaDecoderState &s, size_t dicLimit, const uint8_t *src, size_t *srcLen, LzmaFinishMode,
                    LzmaStatus *status) {
  const size_t inSize = *srcLen;
  size_t consumed = 0;
  *srcLen = 0;
  *status = LzmaStatusNotSpecified;
  if (dicLimit > s.dic.size) dicLimit = s.dic.size;
  if (s.probs.empty()) return LzmaErrorData;

  for (;;) {
    if (s.finishedWithMark) {
      *status = LzmaStatusFinishedWithMark;
      return LzmaOk;
    }
    if (s.needFlush) {
      while (s.tempBufSize < 5 && consumed < inSize) s.tempBuf[s.tempBufSize++] = src[consumed++];
      *srcLen = consumed;
      if (s.tempBufSize < 5) {
        *status = LzmaStatusNeedsMoreInput;
        return LzmaOk;
      }
      if (s.tempBuf[0] != 0) return LzmaErrorData;
      s.code = uint32_t{s.tempBuf[1]} << 24 | uint32_t{s.tempBuf[2]} << 16 | uint32_t{s.tempBuf[3]} << 8 | s.tempBuf[4];
      s.range = 0xFFFFFFFFu;
      s.needFlush = false;
      s.tempBufSize = 0;
    }
    if (s.needInitState) initState(s);

    copyMatch(s, dicLimit);
    updateCheckSize(s);
    if (s.dicPos >= dicLimit) {
      *status = (s.remainLen == 0 && s.code == 0) ? LzmaStatusMaybeFinishedWithoutMark : LzmaStatusNotFinished;
      *srcLen = consumed;
      return LzmaOk;
    }

    if (s.tempBufSize == 0) {
      const uint8_t *p = src + consumed;
      const size_t avail = inSize - consumed;
      const uint8_t *bufLimit;
      if (avail < LzmaDecoderState::kRequiredInputMax) {
        if (!symbolAvailable(s, p, avail)) {
          if (avail) std::memcpy(s.tempBuf, p, avail);
          s.tempBufSize = static_cast<unsigned>(avail);
          consumed += avail;
          *srcLen = consumed;
          *status = LzmaStatusNeedsMoreInput;
          return LzmaOk;
        }
        bufLimit = p;  // exactly one symbol
      } else {
        bufLimit = p + avail - LzmaDecoderState::kRequiredInputMax;
      }
      const uint8_t *q = p;
      int r = decodeRun(s, dicLimit, &q, src + inSize, bufLimit);
      consumed += static_cast<size_t>(q - p);
      *srcLen = consumed;
      if (r != LzmaOk) return r;
    } else {
      const unsigned old = s.tempBufSize;
      size_t look = 0;
      while (s.tempBufSize < LzmaDecoderState::kRequiredInputMax && consumed + look < inSize)
        s.tempBuf[s.tempBufSize++] = src[consumed + look++];
      if (!symbolAvailable(s, s.tempBuf, s.tempBufSize)) {
        consumed += look;
        *srcLen = consumed;
        *status = LzmaStatusNeedsMoreInput;
        return LzmaOk;
      }
      const uint8_t *q = s.tempBuf;
      int r = decodeRun(s, dicLimit, &q, s.tempBuf + s.tempBufSize, s.tempBuf);
      size_t used = static_cast<size_t>(q - s.tempBuf);
      // The held bytes were too few on their own, so the symbol used some of the new ones.
      if (used < old) return LzmaErrorData;
      consumed += used - old;
      s.tempBufSize = 0;
      *srcLen = consumed;
      if (r != LzmaOk) return r;
    }
  }
}

int lzmaDecodeToBuffer(LzmaDecoderState &s, uint8_t *dest, size_t *destLen, const uint8_t *src, size_t *srcLen,
                       LzmaFinishMode mode, LzmaStatus *status) {
  size_t outSize = *destLen;
  size_t inSize = *srcLen;
  *destLen = 0;
  *srcLen = 0;
  *status = LzmaStatusNotSpecified;
  if (s.probs.empty() || s.dicBufSize == 0) return LzmaErrorData;
  for (;;) {
    if (s.dicPos == s.dicBufSize) s.dicPos = 0;
    if (s.dicPos == s.dic.size && s.dic.size < s.dicBufSize) {
      // Only a ring above the up-front size gets here: it grows as far as the output reaches.
      const size_t grown = std::max<size_t>(s.dic.size * 2, 65536);
      if (!resizeDictionary(s.dic, std::min(grown, s.dicBufSize))) return LzmaErrorMem;
    }
    size_t start = s.dicPos;
    size_t room = s.dic.size - start;
    size_t dicLimit = outSize > room ? s.dic.size : start + outSize;
    size_t inCur = inSize;
    int r = lzmaDecodeToDic(s, dicLimit, src, &inCur, mode, status);
    src += inCur;
    inSize -= inCur;
    *srcLen += inCur;
    size_t produced = s.dicPos - start;
    if (produced) std::memcpy(dest, s.dic.bytes.get() + start, produced);
    dest += produced;
    outSize -= produced;
    *destLen += produced;
    if (r != LzmaOk) return r;
    if (produced == 0 || outSize == 0) return LzmaOk;
  }
}

void lzmaDecoderFree(LzmaDecoderState &s) {
  s.probs.clear();
  s.probs.shrink_to_fit();
  s.dic = {};
  s.dicBufSize = 0;
}

}  // namespace qz

namespace qz {

void Unlzmaer::setup(VFile src, unsigned, uint64_t start, uint32_t pksize, uint32_t size) {
  src_ = std::move(src);
  start_ = start;
  pksize_ = pksize;
  size_ = size;
  ibuf_.reset();
  obuf_.reset();
  reset();
}

void Unlzmaer::reset() {
  lzmaDecoderFree(core_);
  rdpos_ = start_;
  pkleft_ = pksize_;
  unleft_ = size_;
  headerRead_ = false;
}

void Unlzmaer::close() {
  lzmaDecoderFree(core_);
  ibuf_.reset();
  obuf_.reset();
  headerRead_ = false;
  src_.close();
}

void Unlzmaer::readPacked(uint8_t *dst, size_t count) {
  if (count == 0) return;
  if (pkleft_ < count) throwDecodeError("LZMA: out of data");
  rawReadExact(src_, std::span<uint8_t>(dst, count));
  pkleft_ -= count;
  rdpos_ += count;
}

void Unlzmaer::readHeader() {
  if (pkleft_ < 4) throwDecodeError("LZMA: invalid header");
  src_.seek(static_cast<int64_t>(rdpos_), 0);
  uint8_t hdr[4];
  readPacked(hdr, 4);
  if (hdr[3] != 0) throwDecodeError("LZMA: invalid header");
  unsigned psize = hdr[2];
  if (psize < 5) throwDecodeError("LZMA: invalid header size");
  uint8_t props[5];
  readPacked(props, 5);
  uint8_t scratch[256];
  readPacked(scratch, psize - 5);
  LzmaProps p;
  if (lzmaDecodeProps(p, props) != LzmaOk) throwDecodeError("LZMA: invalid properties");
  try {
    if (!ibuf_) ibuf_.reset(new uint8_t[kBufferSize]);
    if (!obuf_) obuf_.reset(new uint8_t[kBufferSize]);
  } catch (const std::bad_alloc &) {
    throwDecodeError("out of memory");
  }
  ibpos_ = ibused_ = 0;
  // The dictionary never needs to be larger than what this member can produce.
  if (lzmaDecoderAllocate(core_, props, size_) != LzmaOk) throwDecodeError("out of memory");
  lzmaDecoderInit(core_);
  headerRead_ = true;
}

bool Unlzmaer::unpack(Sink sink) {
  if (unleft_ == 0) return false;
  if (!headerRead_) readHeader();
  if (ibpos_ >= ibused_ && pkleft_ > 0) {
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(pkleft_, kBufferSize));
    src_.seek(static_cast<int64_t>(rdpos_), 0);
    auto got = rawRead(src_, std::span<uint8_t>(ibuf_.get(), want));
    if (got.empty()) throwDecodeError("LZMA: out of data");
    rdpos_ += got.size();
    pkleft_ -= got.size();
    ibpos_ = 0;
    ibused_ = static_cast<uint32_t>(got.size());
  }
  // With the packed data used up the core may still have output to give (the rest of a match,
  // the last symbols of a stream without an end marker), so it is called without new input.
  size_t outLen = static_cast<size_t>(std::min<uint64_t>(unleft_, kBufferSize));
  size_t inLen = ibused_ - ibpos_;
  LzmaStatus status;
  int r = lzmaDecodeToBuffer(core_, obuf_.get(), &outLen, ibuf_.get() + ibpos_, &inLen, LzmaFinishAny, &status);
  if (r == LzmaErrorMem) throwDecodeError("out of memory");
  if (r != LzmaOk) throwDecodeError("LZMA stream corrupted");
  if (outLen) sink(std::span<const uint8_t>(obuf_.get(), outLen));
  ibpos_ += static_cast<uint32_t>(inLen);
  unleft_ -= outLen;
  if (status == LzmaStatusFinishedWithMark) {
    unleft_ = 0;
    return false;
  }
  if (outLen == 0 && inLen == 0) {
    if (pkleft_ == 0 && ibpos_ >= ibused_) throwDecodeError("LZMA: out of data");
    throwDecodeError("LZMA stream corrupted");
  }
  return unleft_ != 0;
}

}  // namespace qz
