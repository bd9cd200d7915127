// The LZMA core against streams written by liblzma, with and without end markers, over many
// input and output splits, plus damaged streams and the dictionary sizing.

#include "qz/vfs/lzmadec.h"

#include "arctest.h"
#include "lzmatest.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qz;
using namespace arctest;

struct Encoded {
  uint8_t props[5];
  Bytes stream;
};

Encoded encode(const Bytes &data, uint32_t preset, unsigned lc, unsigned lp, unsigned pb, bool endMarker,
               uint32_t dictSize = 1 << 16) {
  lzma_options_lzma opt;
  EXPECT_FALSE(lzma_lzma_preset(&opt, preset));
  opt.lc = lc;
  opt.lp = lp;
  opt.pb = pb;
  opt.dict_size = dictSize;
  Encoded e;
  e.stream = lzmaEncode(data, opt, endMarker);
  e.props[0] = static_cast<uint8_t>((pb * 5 + lp) * 9 + lc);
  for (int i = 0; i < 4; ++i) e.props[1 + i] = static_cast<uint8_t>(dictSize >> (8 * i));
  return e;
}

struct DecodeResult {
  Bytes out;
  int error = 0;
  LzmaStatus status = LzmaStatusNotSpecified;
};

// Feeds the stream `inStep` bytes at a time and takes output `outStep` bytes at a time, until
// `size` bytes came out, an error, an end marker, or no progress at all.
DecodeResult decode(const Encoded &e, size_t size, size_t inStep, size_t outStep) {
  LzmaDecoderState s;
  DecodeResult r;
  r.error = lzmaDecoderAllocate(s, e.props, size);
  if (r.error) return r;
  lzmaDecoderInit(s);
  size_t inPos = 0;
  Bytes buf(outStep);
  while (r.out.size() < size) {
    size_t inLen = std::min(inStep, e.stream.size() - inPos);
    size_t outLen = std::min(outStep, size - r.out.size());
    r.error = lzmaDecodeToBuffer(s, buf.data(), &outLen, e.stream.data() + inPos, &inLen, LzmaFinishAny, &r.status);
    inPos += inLen;
    r.out.insert(r.out.end(), buf.begin(), buf.begin() + static_cast<long>(outLen));
    if (r.error || r.status == LzmaStatusFinishedWithMark) break;
    if (outLen == 0 && inLen == 0) break;
  }
  lzmaDecoderFree(s);
  return r;
}

// liblzma's own decoding of a stream, the reference the core is compared with.
Bytes liblzmaDecode(const Encoded &e, size_t size, unsigned lc, unsigned lp, unsigned pb, uint32_t dictSize) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  opt.lc = lc;
  opt.lp = lp;
  opt.pb = pb;
  opt.dict_size = dictSize;
  opt.ext_flags = 0;
  opt.ext_size_low = static_cast<uint32_t>(size);
  opt.ext_size_high = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream zs = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&zs, filters), LZMA_OK);
  Bytes out(size);
  zs.next_in = e.stream.data();
  zs.avail_in = e.stream.size();
  zs.next_out = out.data();
  zs.avail_out = out.size();
  lzma_ret r = lzma_code(&zs, LZMA_FINISH);
  EXPECT_TRUE(r == LZMA_STREAM_END || r == LZMA_OK) << r;
  out.resize(zs.total_out);
  lzma_end(&zs);
  return out;
}

TEST(LzmaCore, AgreesWithLiblzmaOnRealDataInEveryOutputStep) {
  // Installed files where there are some, runs (overlapping matches of short distances) and a
  // dictionary smaller than the data, so that matches reach across the dictionary's wrap.
  auto slice = [](const char *path, size_t offset, size_t n) {
    std::ifstream in(path, std::ios::binary);
    Bytes b(n);
    if (!in) return Bytes{};
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char *>(b.data()), static_cast<std::streamsize>(n));
    b.resize(static_cast<size_t>(in.gcount()));
    return b;
  };
  Bytes runs;
  for (unsigned v = 0; runs.size() < 120000; ++v) runs.insert(runs.end(), 1 + (v * 53) % 700, static_cast<uint8_t>(v % 7));
  struct Case {
    const char *name;
    Bytes data;
    uint32_t dictSize;
    unsigned lc, lp, pb;
  } cases[] = {
      {"wad", slice("/usr/share/games/doom/freedoom2.wad", 3 << 20, 300000), 1 << 20, 3, 0, 2},
      {"executable", slice("/bin/sh", 0, 200000), 1 << 16, 0, 2, 2},
      {"runs", runs, 1 << 16, 3, 0, 2},
      {"text past a small dictionary", makeText(150000, 5), 4096, 4, 0, 0},
  };
  for (const auto &c : cases) {
    if (c.data.empty()) continue;
    SCOPED_TRACE(c.name);
    Encoded e = encode(c.data, 6, c.lc, c.lp, c.pb, false, c.dictSize);
    const Bytes expect = liblzmaDecode(e, c.data.size(), c.lc, c.lp, c.pb, c.dictSize);
    ASSERT_EQ(expect, c.data);
    for (size_t outStep : {size_t{1}, size_t{7}, size_t{258}, size_t{65536}}) {
      auto r = decode(e, c.data.size(), outStep == 1 ? 3 : 32768, outStep);
      EXPECT_EQ(r.error, 0) << outStep;
      EXPECT_EQ(r.out, expect) << "output step " << outStep;
    }
  }
}

TEST(LzmaCore, DecodesLiblzmaStreams) {
  Bytes text = makeText(150000);
  Bytes random = makeRandom(40000);
  Bytes mixed = makeText(30000, 4);
  Bytes r2 = makeRandom(5000, 9);
  mixed.insert(mixed.end(), r2.begin(), r2.end());
  mixed.insert(mixed.end(), 20000, 'z');
  struct Case {
    const char *name;
    const Bytes &data;
    uint32_t preset;
    unsigned lc, lp, pb;
    uint32_t dict;
  } cases[] = {
      {"text default", text, 6, 3, 0, 2, 1 << 16},  {"text fast", text, 1, 3, 0, 2, 1 << 20},
      {"text lc0 pb0", text, 6, 0, 0, 0, 1 << 16},  {"text lc4", text, 6, 4, 0, 2, 1 << 16},
      {"text lp4 pb4", text, 6, 0, 4, 4, 1 << 16},  {"text small dict", text, 9, 3, 0, 2, 4096},
      {"random", random, 6, 3, 0, 2, 1 << 16},      {"mixed", mixed, 6, 3, 1, 1, 1 << 16},
      {"mixed extreme", mixed, 6 | LZMA_PRESET_EXTREME, 4, 0, 2, 1 << 16},
      // A dictionary that is grown in steps and then wraps at a size that is no power of two.
      {"text odd dict", text, 6, 3, 0, 2, 100000},
  };
  for (const auto &c : cases) {
    for (bool eopm : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (eopm ? " with end marker" : " without end marker"));
      Encoded e = encode(c.data, c.preset, c.lc, c.lp, c.pb, eopm, c.dict);
      auto whole = decode(e, c.data.size(), e.stream.size(), c.data.size());
      EXPECT_EQ(whole.error, 0);
      EXPECT_EQ(whole.out, c.data);
      // One input byte at a time exercises the held-back partial symbols.
      auto trickle = decode(e, c.data.size(), 1, 32768);
      EXPECT_EQ(trickle.error, 0);
      EXPECT_EQ(trickle.out, c.data);
      auto smallOut = decode(e, c.data.size(), 4096, 37);
      EXPECT_EQ(smallOut.error, 0);
      EXPECT_EQ(smallOut.out, c.data);
    }
  }
}

TEST(LzmaCore, EndMarkerStopsBeforeTheDeclaredSize) {
  Bytes data = makeText(10000);
  Encoded e = encode(data, 6, 3, 0, 2, true);
  auto r = decode(e, data.size() + 5000, e.stream.size(), 4096);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.status, LzmaStatusFinishedWithMark);
  EXPECT_EQ(r.out, data);
}

TEST(LzmaCore, OutputLeftWithoutNewInput) {
  // The whole stream goes in with the first call; the rest of the output (the tail of the last
  // match, the last symbols) must still come out of calls that bring no input.
  Bytes data = makeText(32768 + 100);
  data.insert(data.end(), 3000, 'q');
  Encoded e = encode(data, 6, 3, 0, 2, false);
  LzmaDecoderState s;
  ASSERT_EQ(lzmaDecoderAllocate(s, e.props, data.size()), 0);
  lzmaDecoderInit(s);
  Bytes out, buf(32768);
  size_t inLen = e.stream.size();
  size_t outLen = buf.size();
  LzmaStatus st;
  ASSERT_EQ(lzmaDecodeToBuffer(s, buf.data(), &outLen, e.stream.data(), &inLen, LzmaFinishAny, &st), 0);
  out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(outLen));
  size_t fed = inLen;
  while (out.size() < data.size()) {
    size_t left = e.stream.size() - fed;
    size_t in = left;
    outLen = std::min(buf.size(), data.size() - out.size());
    ASSERT_EQ(lzmaDecodeToBuffer(s, buf.data(), &outLen, e.stream.data() + fed, &in, LzmaFinishAny, &st), 0);
    fed += in;
    ASSERT_GT(outLen, 0u);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(outLen));
  }
  EXPECT_EQ(out, data);
}

TEST(LzmaCore, DictionaryIsAllocatedOnceAtItsCappedSize) {
  constexpr size_t kUpFront = LzmaDecoderState::kDictionaryUpFront;
  struct Case {
    uint32_t declared;
    uint64_t usable;
    size_t ring, allocated;
  } cases[] = {
      {0, 100, 4096, 4096},                              // raised to the minimum
      {0xFFFFFFFFu, 9, 4096, 4096},                      // a damaged size field costs nothing
      {64u << 20, 100000, 102400, 102400},               // rounded up to 4096
      {1u << 16, 1u << 30, 1u << 16, 1u << 16},          // the declared size when smaller
      {(5u << 20) + 1, 1ull << 40, 6u << 20, 6u << 20},  // 1 MiB rounding from 4 MiB
      {64u << 20, 1ull << 40, 64u << 20, 64u << 20},     // the largest encoder preset, whole
      // 4 GiB declared over a member of 4 GiB: the ring is that large, but it starts small.
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, kUpFront},
  };
  for (const auto &c : cases) {
    uint8_t props[5] = {93, static_cast<uint8_t>(c.declared), static_cast<uint8_t>(c.declared >> 8),
                        static_cast<uint8_t>(c.declared >> 16), static_cast<uint8_t>(c.declared >> 24)};
    LzmaDecoderState s;
    ASSERT_EQ(lzmaDecoderAllocate(s, props, c.usable), 0);
    EXPECT_EQ(s.dicBufSize, c.ring) << c.declared << " over " << c.usable;
    EXPECT_EQ(s.dic.size, c.allocated) << c.declared << " over " << c.usable;
    EXPECT_NE(s.dic.bytes, nullptr);
  }

  // A 64 MiB dictionary over a small member: one buffer of the member's size, kept to the end.
  Bytes data = makeText(200000);
  Encoded e = encode(data, 6, 3, 0, 2, false, 64u << 20);
  LzmaDecoderState s;
  ASSERT_EQ(lzmaDecoderAllocate(s, e.props, data.size()), 0);
  EXPECT_EQ(s.dic.size, size_t{200704});
  const uint8_t *buffer = s.dic.bytes.get();
  lzmaDecoderInit(s);
  Bytes out(data.size());
  size_t outLen = out.size(), inLen = e.stream.size();
  LzmaStatus st;
  ASSERT_EQ(lzmaDecodeToBuffer(s, out.data(), &outLen, e.stream.data(), &inLen, LzmaFinishAny, &st), 0);
  EXPECT_EQ(out, data);
  EXPECT_EQ(s.dic.bytes.get(), buffer);
  EXPECT_EQ(s.dic.size, size_t{200704});
}

TEST(LzmaCore, RingAboveTheUpFrontSizeGrowsKeepingItsHistory) {
  // A block repeated with one byte changed each time: long matches that reach back across the
  // point where the ring grows and, past the ring's size, across its wrap.
  constexpr size_t kRing = LzmaDecoderState::kDictionaryUpFront + (4u << 20);
  const Bytes block = makeText(256u << 10, 5);
  Bytes data;
  data.reserve(kRing + (4u << 20));
  for (uint32_t i = 0; data.size() < kRing + (4u << 20); ++i) {
    data.insert(data.end(), block.begin(), block.end());
    data[data.size() - 1 - i % block.size()] = static_cast<uint8_t>(i);
  }
  // Written with a 1 MiB dictionary; the properties declare the larger ring, which any stream
  // the smaller one wrote decodes in.
  Encoded e = encode(data, 0, 3, 0, 2, false, 1u << 20);
  for (int i = 0; i < 4; ++i) e.props[1 + i] = static_cast<uint8_t>(kRing >> (8 * i));
  LzmaDecoderState s;
  ASSERT_EQ(lzmaDecoderAllocate(s, e.props, data.size()), 0);
  EXPECT_EQ(s.dicBufSize, kRing);
  EXPECT_EQ(s.dic.size, LzmaDecoderState::kDictionaryUpFront);
  lzmaDecoderInit(s);
  Bytes out(data.size());
  size_t outLen = out.size(), inLen = e.stream.size();
  LzmaStatus st;
  ASSERT_EQ(lzmaDecodeToBuffer(s, out.data(), &outLen, e.stream.data(), &inLen, LzmaFinishAny, &st), 0);
  ASSERT_EQ(outLen, data.size());
  EXPECT_TRUE(out == data);  // not EXPECT_EQ: a failure would print 72 MB
  EXPECT_EQ(s.dic.size, kRing);
}

TEST(LzmaCore, Refusals) {
  LzmaProps p;
  uint8_t bad[5] = {225, 0, 0, 1, 0};
  EXPECT_EQ(lzmaDecodeProps(p, bad), LzmaErrorUnsupported);
  uint8_t good[5] = {224, 0, 0, 0, 0};
  ASSERT_EQ(lzmaDecodeProps(p, good), 0);
  EXPECT_EQ(p.lc, 8u);
  EXPECT_EQ(p.lp, 4u);
  EXPECT_EQ(p.pb, 4u);
  EXPECT_EQ(p.dicSize, 4096u);

  Bytes data = makeText(5000);
  Encoded e = encode(data, 6, 3, 0, 2, false);
  Encoded firstByte = e;
  firstByte.stream[0] = 1;
  EXPECT_EQ(decode(firstByte, data.size(), 100, 100).error, LzmaErrorData);
}

// Writes LZMA symbols one by one (lc 3, lp 0, pb 2), for streams liblzma never writes: each
// probability is kept under a name for the decoder's context it stands for.
class SymbolWriter {
public:
  Encoded done() {
    for (int i = 0; i < 5; ++i) shiftLow();
    Encoded e;
    e.props[0] = (2 * 5 + 0) * 9 + 3;
    for (int i = 0; i < 4; ++i) e.props[1 + i] = static_cast<uint8_t>((1u << 16) >> (8 * i));
    e.stream = out_;
    return e;
  }
  void literal(uint8_t c) {  // only before any match: plain literal coding
    bit(key("match", state_, posState()), 0);
    const unsigned ctx = pos_ == 0 ? 0 : prev_ >> 5;
    tree("lit" + std::to_string(ctx), c, 8);
    state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
    prev_ = c;
    ++pos_;
  }
  // A match of `len` (2 to 9) bytes at the 0-based distance `dist` (0 to 3).
  void match(unsigned dist, unsigned len) {
    bit(key("match", state_, posState()), 1);
    bit(key("rep", state_), 0);
    length("len", len);
    tree(key("slot", std::min(len - 2, 3u)), dist, 6);
    state_ = state_ < 7 ? 7 : 10;
    pos_ += len;
  }
  // One byte again from the last distance.
  void shortRep() {
    bit(key("match", state_, posState()), 1);
    bit(key("rep", state_), 1);
    bit(key("repg0", state_), 0);
    bit(key("rep0long", state_, posState()), 0);
    state_ = state_ < 7 ? 9 : 11;
    ++pos_;
  }
  // `len` bytes again from the last distance.
  void longRep(unsigned len) {
    bit(key("match", state_, posState()), 1);
    bit(key("rep", state_), 1);
    bit(key("repg0", state_), 0);
    bit(key("rep0long", state_, posState()), 1);
    length("replen", len);
    state_ = state_ < 7 ? 8 : 11;
    pos_ += len;
  }

private:
  static std::string key(const char *what, unsigned a, unsigned b = 0) {
    return std::string(what) + "/" + std::to_string(a) + "/" + std::to_string(b);
  }
  unsigned posState() const { return pos_ & 3; }
  void length(const std::string &coder, unsigned len) {
    bit(coder + "/choice", 0);
    tree(key((coder + "/low").c_str(), posState()), len - 2, 3);
  }
  void tree(const std::string &name, unsigned value, unsigned bits) {
    unsigned node = 1;
    for (unsigned i = bits; i-- > 0;) {
      const unsigned b = value >> i & 1;
      bit(name + "#" + std::to_string(node), b);
      node = node << 1 | b;
    }
  }
  void bit(const std::string &name, unsigned b) {
    uint16_t &p = probs_.try_emplace(name, uint16_t{1024}).first->second;
    const uint32_t bound = (range_ >> 11) * p;
    if (b == 0) {
      range_ = bound;
      p = static_cast<uint16_t>(p + ((2048 - p) >> 5));
    } else {
      low_ += bound;
      range_ -= bound;
      p = static_cast<uint16_t>(p - (p >> 5));
    }
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      shiftLow();
    }
  }
  void shiftLow() {
    if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
      uint8_t carry = static_cast<uint8_t>(low_ >> 32);
      uint8_t temp = cache_;
      do {
        out_.push_back(static_cast<uint8_t>(temp + carry));
        temp = 0xFF;
      } while (--cacheSize_ != 0);
      cache_ = static_cast<uint8_t>(low_ >> 24);
    }
    ++cacheSize_;
    low_ = (low_ & 0x00FFFFFFu) << 8;
  }

  std::map<std::string, uint16_t> probs_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;
  uint64_t cacheSize_ = 1;
  Bytes out_;
  unsigned state_ = 0, pos_ = 0;
  uint8_t prev_ = 0;
};

// Matches may reach back only over bytes already decoded; anything further is corruption, not
// a read before the dictionary's start.
TEST(LzmaCore, MatchesReachOnlyBytesAlreadyDecoded) {
  struct Case {
    const char *name;
    std::function<void(SymbolWriter &)> write;
    const char *want;  // null: refused as corrupted
  } cases[] = {
      {"match over all bytes so far", [](SymbolWriter &w) { w.literal('a'), w.literal('b'), w.match(1, 2); }, "abab"},
      {"match one byte further", [](SymbolWriter &w) { w.literal('a'), w.literal('b'), w.match(2, 2); }, nullptr},
      {"match at the start", [](SymbolWriter &w) { w.match(0, 2); }, nullptr},
      {"short repeat after a literal", [](SymbolWriter &w) { w.literal('q'), w.shortRep(), w.literal('r'); }, "qqr"},
      {"short repeat at the start", [](SymbolWriter &w) { w.shortRep(); }, nullptr},
      {"long repeat at the start", [](SymbolWriter &w) { w.longRep(3); }, nullptr},
      {"long repeat after a match", [](SymbolWriter &w) { w.literal('x'), w.literal('y'), w.match(1, 2), w.longRep(4); },
       "xyxyxyxy"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SymbolWriter w;
    c.write(w);
    const Encoded e = w.done();
    const size_t size = c.want ? std::strlen(c.want) : 16;
    for (size_t inStep : {size_t{1}, e.stream.size()}) {
      DecodeResult r = decode(e, size, inStep, 64);
      if (c.want) {
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(std::string(r.out.begin(), r.out.end()), c.want);
      } else {
        EXPECT_EQ(r.error, LzmaErrorData);
        EXPECT_TRUE(r.out.empty() || r.out.size() == 2);  // the literals before the bad match
      }
    }
  }
}

TEST(LzmaCore, DamagedStreamsFailCleanly) {
  // Every single-byte change of a stream decodes to an error or to some bytes; never a crash
  // or a read outside the buffers (the sanitizer build checks that).
  Bytes data = makeText(3000);
  data.insert(data.end(), 500, 'x');
  Encoded e = encode(data, 6, 3, 0, 2, false);
  std::mt19937 rng(11);
  int errors = 0;
  for (size_t i = 1; i < e.stream.size(); ++i) {
    Encoded d = e;
    d.stream[i] ^= static_cast<uint8_t>(1 + rng() % 255);
    auto r = decode(d, data.size(), 1 + rng() % 50, 1 + rng() % 5000);
    if (r.error) ++errors;
    EXPECT_LE(r.out.size(), data.size());
  }
  EXPECT_GT(errors, 0);
}

}  // namespace
