// The deflate/zlib decoder against streams written by zlib itself, and hand-made streams for the
// corners zlib never writes (distance 32768, bad trees, bad distances).

#include "qz/vfs/inflate.h"

#include "arctest.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qz;
using namespace arctest;

Bytes makeRuns(size_t n) {
  Bytes out;
  uint8_t v = 0;
  while (out.size() < n) {
    out.insert(out.end(), 1 + (v * 37) % 300, v);
    ++v;
  }
  out.resize(n);
  return out;
}

struct Source {
  const Bytes &data;
  size_t pos = 0;
  size_t chunk = 1 << 20;  // the callback may deliver less than the buffer holds
  int calls = 0;
  int operator()(std::span<uint8_t> buf) {
    ++calls;
    size_t n = std::min({buf.size(), data.size() - pos, chunk});
    if (n) std::memcpy(buf.data(), data.data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
};

// Decodes all of `packed`, asking for `step` bytes per call; stops at the first short result.
Bytes inflateAll(Inflater &inf, const Bytes &packed, bool raw, size_t step, size_t chunk = 1 << 20) {
  Source src{packed};
  src.chunk = chunk;
  inf.setup(raw);
  Bytes out;
  Bytes buf(step);
  for (;;) {
    auto got = inf.inflate(buf, src);
    out.insert(out.end(), got.begin(), got.end());
    if (got.size() < buf.size()) break;
  }
  return out;
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
struct BitWriter {
  Bytes out;
  unsigned acc = 0;
  int n = 0;
  void bits(unsigned v, int count) {
    for (int i = 0; i < count; ++i) {
      acc |= ((v >> i) & 1u) << n;
      if (++n == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  void code(unsigned c, int len) {
    for (int i = len - 1; i >= 0; --i) bits((c >> i) & 1u, 1);
  }
  void fixedLit(unsigned sym) {
    if (sym < 144) code(0x30 + sym, 8);
    else if (sym < 256) code(0x190 + sym - 144, 9);
    else if (sym < 280) code(sym - 256, 7);
    else code(0xC0 + sym - 280, 8);
  }
  // A match in a fixed block; only the length and distance codes used by the tests.
  // Any length 3..258 and distance 1..32768, with the fixed codes and their extra bits.
  void fixedMatch(unsigned len, unsigned dist) {
    static const unsigned lenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned distBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,
                                          33,   49,   65,   97,   129,  193,   257,   385,   513,  769,
                                          1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
    if (len < 3 || len > 258 || dist < 1 || dist > 32768) throw std::logic_error("match outside deflate's range");
    int li = 28;
    while (lenBase[li] > len) --li;
    fixedLit(257 + static_cast<unsigned>(li));
    const int lenExtra = li < 8 || li == 28 ? 0 : (li - 4) / 4;
    bits(len - lenBase[li], lenExtra);
    int di = 29;
    while (distBase[di] > dist) --di;
    code(static_cast<unsigned>(di), 5);
    bits(dist - distBase[di], di < 4 ? 0 : (di - 2) / 2);
  }
  void stored(const uint8_t *p, size_t n, bool final) {
    bits(final ? 1 : 0, 1);
    bits(0, 2);
    flushByte();
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), p, p + n);
  }
  void flushByte() {
    if (n) {
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      n = 0;
    }
  }
  Bytes finish() {
    flushByte();
    return out;
  }
};

TEST(Inflate, ZlibOutputAtEveryLevelAndStrategy) {
  struct Data {
    const char *name;
    Bytes bytes;
  };
  std::vector<Data> inputs = {{"text", makeText(200000)}, {"random", makeRandom(70000)}, {"runs", makeRuns(150000)},
                              {"empty", {}}, {"one byte", {42}}};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
  auto inf = std::make_unique<Inflater>();
  for (const auto &d : inputs) {
    for (int level = 0; level <= 9; ++level) {
      for (int strategy : strategies) {
        for (bool raw : {false, true}) {
          SCOPED_TRACE(std::string(d.name) + " level " + std::to_string(level) + " strategy " + std::to_string(strategy) +
                       (raw ? " raw" : " zlib"));
          Bytes packed = zCompress(d.bytes, level, raw ? -15 : 15, strategy);
          EXPECT_EQ(inflateAll(*inf, packed, raw, 1 << 20), d.bytes);
        }
      }
    }
  }
}

TEST(Inflate, SmallStepsGiveTheSameBytesAsOneCall) {
  // Sync flushes put empty stored blocks between the compressed ones; a small step size ends
  // calls on block boundaries and inside matches and stored blocks.
  Bytes text = makeText(300000, 3);
  Bytes mixed = makeRandom(40000);
  Bytes t2 = makeText(50000, 9);
  mixed.insert(mixed.end(), t2.begin(), t2.end());
  struct Case {
    const char *name;
    const Bytes &data;
    int level;
    int flushEvery;
  } cases[] = {{"text level 6", text, 6, 0},   {"text sync flushes", text, 9, 1000},
               {"stored only", mixed, 0, 0},   {"mixed level 1 flushes", mixed, 1, 4096},
               {"text fixed", text, 9, 77777}};
  auto inf = std::make_unique<Inflater>();
  for (const auto &c : cases) {
    for (bool raw : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (raw ? " raw" : " zlib"));
      Bytes packed = zCompress(c.data, c.level, raw ? -15 : 15, Z_DEFAULT_STRATEGY, c.flushEvery);
      Bytes whole = inflateAll(*inf, packed, raw, c.data.size() + 10);
      ASSERT_EQ(whole, c.data);
      for (size_t step : {size_t{1}, size_t{3}, size_t{1000}, size_t{65536}}) {
        EXPECT_EQ(inflateAll(*inf, packed, raw, step), c.data) << "step " << step;
      }
      // Input delivered a few bytes per callback.
      EXPECT_EQ(inflateAll(*inf, packed, raw, 4096, 5), c.data);
    }
  }
}

TEST(Inflate, ExactReadAtBlockEndIsNotTheEndOfTheStream) {
  // A fixed block, an empty stored block, a stored block and a fixed one; a call that ends
  // exactly on the first block's last byte must be followed by a full-length call.
  Bytes a = makeRandom(1000, 1), b = makeRandom(500, 2);
  BitWriter w;
  w.bits(0, 1);
  w.bits(1, 2);
  for (uint8_t c : a) w.fixedLit(c);
  w.fixedLit(256);
  w.stored(nullptr, 0, false);  // LEN 0 is accepted and produces nothing
  w.stored(b.data(), b.size(), false);
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedLit('x');
  w.fixedLit(256);
  Bytes packed = w.finish();
  auto inf = std::make_unique<Inflater>();
  Source src{packed};
  inf->setup(true);
  Bytes buf(1000);
  ASSERT_EQ(inf->inflate(buf, src).size(), 1000u);
  EXPECT_EQ(buf, a);
  ASSERT_EQ(inf->inflate(std::span(buf).first(500), src).size(), 500u);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), buf.begin()));
  auto last = inf->inflate(buf, src);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0], 'x');
  EXPECT_TRUE(inf->inflate(buf, src).empty());
}

TEST(Inflate, Distance32768AcrossTheWindowMove) {
  Bytes head = makeRandom(70000, 5);
  BitWriter w;
  w.stored(head.data(), 65535, false);
  w.stored(head.data() + 65535, head.size() - 65535, false);
  w.bits(1, 1);
  w.bits(1, 2);
  Bytes expect = head;
  for (int i = 0; i < 300; ++i) {
    w.fixedMatch(258, 32768);
    for (int k = 0; k < 258; ++k) expect.push_back(expect[expect.size() - 32768]);
  }
  w.fixedMatch(3, 1);
  for (int k = 0; k < 3; ++k) expect.push_back(expect.back());
  w.fixedLit(256);
  Bytes packed = w.finish();
  auto inf = std::make_unique<Inflater>();
  EXPECT_EQ(inflateAll(*inf, packed, true, 1 << 20), expect);
  EXPECT_EQ(inflateAll(*inf, packed, true, 7), expect);
}

TEST(Inflate, RawModeEndsAfterTheFinalBlock) {
  Bytes data = makeText(5000);
  Bytes packed = zCompress(data, 9, -15);
  packed.push_back(0xAB);  // never read: there is no trailer in raw mode
  auto inf = std::make_unique<Inflater>();
  Source src{packed};
  inf->setup(true);
  Bytes buf(6000);
  EXPECT_EQ(inf->inflate(buf, src).size(), data.size());
  EXPECT_TRUE(inf->inflate(buf, src).empty());
  EXPECT_EQ(inf->state(), Inflater::Done);
}

TEST(Inflate, TrailerIsCheckedOnlyWhenReadingPastTheEnd) {
  Bytes data = makeText(3000);
  Bytes packed = zCompress(data, 6, 15);
  packed.back() ^= 1;
  auto inf = std::make_unique<Inflater>();
  Source src{packed};
  inf->setup(false);
  Bytes buf(data.size());
  EXPECT_EQ(inf->inflate(buf, src).size(), data.size());  // stops exactly at the known size
  EXPECT_EQ(errorOf([&] { inf->inflate(buf, src); }), "invalid checksum");
  EXPECT_EQ(errorOf([&] { inf->inflate(buf, src); }), "dead stream");
}

TEST(Inflate, Refusals) {
  Bytes data = makeText(2000);
  Bytes good = zCompress(data, 6, 15);

  // A preset dictionary, the way zlib writes it.
  Bytes withDict;
  {
    z_stream zs{};
    deflateInit(&zs, 6);
    const char dict[] = "brindle cap orvane";
    deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(dict), sizeof dict - 1);
    withDict.resize(4096);
    zs.next_in = data.data();
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = withDict.data();
    zs.avail_out = static_cast<uInt>(withDict.size());
    deflate(&zs, Z_FINISH);
    withDict.resize(zs.total_out);
    deflateEnd(&zs);
  }
  auto mutate = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  BitWriter t3;
  t3.bits(1, 1);
  t3.bits(3, 2);
  BitWriter badLen;
  badLen.bits(1, 1);
  badLen.bits(0, 2);
  badLen.flushByte();
  badLen.out.insert(badLen.out.end(), {0x05, 0x00, 0xFA, 0xFE});
  BitWriter farDist;  // a match before anything was produced
  farDist.bits(1, 1);
  farDist.bits(1, 2);
  farDist.fixedLit('a');
  farDist.fixedMatch(3, 2);
  BitWriter badDistSym;  // distance code 30 exists in the fixed code but is not a distance
  badDistSym.bits(1, 1);
  badDistSym.bits(1, 2);
  badDistSym.fixedLit('a');
  badDistSym.fixedLit(257);
  badDistSym.code(30, 5);
  BitWriter badLitSym;
  badLitSym.bits(1, 1);
  badLitSym.bits(1, 2);
  badLitSym.fixedLit(286);
  // Dynamic block whose code-length code is {0: '0', 1: 16}: starting with a repeat.
  BitWriter firstRepeat;
  firstRepeat.bits(1, 1);
  firstRepeat.bits(2, 2);
  firstRepeat.bits(0, 5);
  firstRepeat.bits(0, 5);
  firstRepeat.bits(0, 4);  // 4 code-length lengths: for 16, 17, 18, 0
  firstRepeat.bits(1, 3);
  firstRepeat.bits(0, 3);
  firstRepeat.bits(0, 3);
  firstRepeat.bits(1, 3);
  firstRepeat.code(1, 1);
  // Code-length code {0: '0', 1: 18} and 320 lengths wanted: runs of 138 zeros pass the end.
  BitWriter overrun;
  overrun.bits(1, 1);
  overrun.bits(2, 2);
  overrun.bits(31, 5);
  overrun.bits(31, 5);
  overrun.bits(0, 4);
  overrun.bits(0, 3);
  overrun.bits(0, 3);
  overrun.bits(1, 3);
  overrun.bits(1, 3);
  for (int i = 0; i < 3; ++i) {
    overrun.code(1, 1);
    overrun.bits(127, 7);
  }

  struct Case {
    const char *name;
    Bytes packed;
    bool raw;
    const char *error;
  } cases[] = {
      {"header check", mutate(good, 1, good[1] ^ 1), false, "invalid zlib checksum"},
      {"method 7", {0x77, 0x09}, false, "invalid compression method"},
      {"window 2^16", {0x88, 0x1C}, false, "invalid window size"},
      {"preset dictionary", withDict, false, "preset dictionaries are not supported"},
      {"block type 3", t3.finish(), true, "invalid input block type"},
      {"stored NLEN", badLen.finish(), true, "invalid uncompressed block length"},
      {"distance before the start", farDist.finish(), true, "invalid distance"},
      {"distance symbol 30", badDistSym.finish(), true, "invalid distance"},
      {"literal symbol 286", badLitSym.finish(), true, "invalid symbol"},
      {"repeat first", firstRepeat.finish(), true, "invalid tree"},
      {"lengths overrun", overrun.finish(), true, "invalid tree"},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), false, "out of data for inflate"},
      {"empty input", {}, true, "out of data for inflate"},
  };
  static_assert((0x77 * 256 + 0x09) % 31 == 0 && (0x88 * 256 + 0x1C) % 31 == 0);
  auto inf = std::make_unique<Inflater>();
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { inflateAll(*inf, c.packed, c.raw, 1 << 20); }), c.error);
    // The record stays dead until the next setup.
    Source src{c.packed};
    Bytes buf(10);
    EXPECT_EQ(errorOf([&] { inf->inflate(buf, src); }), "dead stream");
    EXPECT_EQ(inf->inflate(std::span(buf).first(0), src).size(), 0u);  // an empty destination never fails
  }
}

TEST(Inflate, ReadCallbackFailures) {
  auto inf = std::make_unique<Inflater>();
  inf->setup(true);
  Bytes buf(10);
  int calls = 0;
  auto failing = [&](std::span<uint8_t>) {
    ++calls;
    return -1;
  };
  EXPECT_EQ(errorOf([&] { inf->inflate(buf, failing); }), "inflate read error");
  EXPECT_EQ(calls, 1);
  inf->setup(true);
  auto throwing = [](std::span<uint8_t>) -> int { throw std::runtime_error("disk gone"); };
  EXPECT_EQ(errorOf([&] { inf->inflate(buf, throwing); }), "disk gone");
  EXPECT_EQ(inf->state(), Inflater::Dead);
  // An empty destination touches neither the state nor the input.
  inf->setup(true);
  EXPECT_TRUE(inf->inflate(std::span(buf).first(0), failing).empty());
  EXPECT_EQ(calls, 1);
}

TEST(Inflate, TableBuilding) {
  Inflater::DecodeTable t;
  const uint8_t tooLong[] = {3, 16, 2};
  EXPECT_EQ(errorOf([&] { inflateBuildTable(t, tooLong); }), "invalid lengths");
  EXPECT_EQ(errorOf([&] { inflateBuildTable(t, {}); }), "invalid lengths");
  const uint8_t ok[] = {2, 1, 3, 3, 0};
  inflateBuildTable(t, ok);
  EXPECT_EQ(t.count[1], 1);
  EXPECT_EQ(t.count[2], 1);
  EXPECT_EQ(t.count[3], 2);
  EXPECT_EQ(t.symbol[0], 1);
  EXPECT_EQ(t.symbol[1], 0);
  EXPECT_EQ(t.symbol[2], 2);
  EXPECT_EQ(t.symbol[3], 3);
}

TEST(Inflate, FastLookupAgreesWithTheBitWalk) {
  // For complete, incomplete and oversubscribed codes: wherever the 9-bit lookup answers, the
  // canonical bit-by-bit walk over the same bits gives the same symbol after the same number
  // of bits, and an oversubscribed code is left to the walk alone.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    size_t n = 1 + rng() % 288;
    std::vector<uint8_t> lengths(n);
    if (round % 3 == 0) {
      // Kept within the Kraft limit: complete or incomplete codes.
      uint32_t room = 1u << 15;
      for (auto &l : lengths) {
        unsigned len = 1 + rng() % 15;
        while (len <= 15 && (1u << (15 - len)) > room) ++len;
        l = static_cast<uint8_t>(len <= 15 && rng() % 4 ? len : 0);
        if (l) room -= 1u << (15 - l);
      }
    } else {
      for (auto &l : lengths) l = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : 1 + rng() % (round % 2 ? 15 : 9));
    }
    Inflater::DecodeTable t;
    inflateBuildTable(t, lengths);
    uint32_t kraft = 0;
    for (int len = 1; len <= 15; ++len) kraft += uint32_t{t.count[len]} << (15 - len);
    EXPECT_EQ(t.fastOk, kraft <= (1u << 15));
    if (!t.fastOk) continue;
    for (uint32_t bits = 0; bits < 512; ++bits) {
      int code = 0, first = 0, len = 1, sym = -1;
      for (; len <= 9; ++len) {
        first += t.count[len];
        code = 2 * code + static_cast<int>((bits >> (len - 1)) & 1) - t.count[len];
        if (code < 0) {
          sym = t.symbol[first + code];
          break;
        }
      }
      uint16_t e = t.fast[bits];
      if (sym < 0) {
        EXPECT_EQ(e, 0) << bits;
      } else {
        EXPECT_EQ(e >> 10, len) << bits;
        EXPECT_EQ(e & 1023, sym) << bits;
      }
    }
  }
}

}  // namespace

// ---- Differential tests: the same streams through zlib's inflate, compared byte for byte. Calls
// with fewer than a few hundred bytes of room take the careful path only; larger ones the fast
// loop, so each case is decoded both ways.

Bytes zlibInflate(const Bytes &packed, bool raw) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, raw ? -15 : 15), Z_OK);
  Bytes out;
  Bytes buf(65536);
  zs.next_in = const_cast<Bytef *>(packed.data());
  zs.avail_in = static_cast<uInt>(packed.size());
  int r;
  do {
    zs.next_out = buf.data();
    zs.avail_out = static_cast<uInt>(buf.size());
    r = inflate(&zs, Z_NO_FLUSH);
    out.insert(out.end(), buf.begin(), buf.end() - zs.avail_out);
  } while (r == Z_OK);
  EXPECT_EQ(r, Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

// The output positions at which zlib sees a block end.
std::vector<size_t> blockEnds(const Bytes &packed, bool raw) {
  z_stream zs{};
  inflateInit2(&zs, raw ? -15 : 15);
  Bytes buf(1 << 22);
  std::vector<size_t> ends;
  zs.next_in = const_cast<Bytef *>(packed.data());
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = buf.data();
  zs.avail_out = static_cast<uInt>(buf.size());
  for (int r = Z_OK; r == Z_OK;) {
    r = inflate(&zs, Z_BLOCK);
    if (zs.data_type & 128) ends.push_back(zs.total_out);
  }
  inflateEnd(&zs);
  return ends;
}

// Bytes with a skewed distribution, so that dynamic codes reach the longest lengths.
Bytes makeSkewed(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::geometric_distribution<int> g(0.08);
  Bytes out(n);
  for (auto &b : out) b = static_cast<uint8_t>(std::min(g(rng), 255));
  return out;
}

// A slice of an installed file, when there is one: real data zlib has not been tuned against.
Bytes realFile(const char *path, size_t offset, size_t n) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  Bytes b(n);
  in.read(reinterpret_cast<char *>(b.data()), static_cast<std::streamsize>(n));
  b.resize(static_cast<size_t>(in.gcount()));
  return b;
}

TEST(InflateDifferential, EveryLevelAndOutputStepAgreesWithZlib) {
  struct Data {
    const char *name;
    Bytes bytes;
  };
  std::vector<Data> inputs = {{"random", makeRandom(100000, 3)},
                              {"text", makeText(150000, 4)},
                              {"skewed", makeSkewed(120000, 5)},
                              {"runs", makeRuns(100000)},
                              {"wad", realFile("/usr/share/games/doom/freedoom2.wad", 1 << 20, 200000)},
                              {"executable", realFile("/bin/sh", 0, 150000)}};
  auto inf = std::make_unique<Inflater>();
  for (const auto &d : inputs) {
    if (d.bytes.empty()) continue;
    for (int level = 0; level <= 9; ++level) {
      const bool raw = level % 2 == 1;
      SCOPED_TRACE(std::string(d.name) + " level " + std::to_string(level));
      Bytes packed = zCompress(d.bytes, level, raw ? -15 : 15);
      Bytes expect = zlibInflate(packed, raw);
      ASSERT_EQ(expect, d.bytes);
      for (size_t step : {size_t{1}, size_t{7}, size_t{258}, size_t{65536}, size_t{1} << 20})
        EXPECT_EQ(inflateAll(*inf, packed, raw, step), expect) << "step " << step;
      // Input in small and odd pieces keeps the fast loop's input check at work.
      EXPECT_EQ(inflateAll(*inf, packed, raw, 65536, 9), expect);
    }
  }
}

TEST(InflateDifferential, CallsEndingAtEveryBlockEnd) {
  // Stored, fixed and dynamic blocks mixed: a parameter change ends a block mid-stream.
  Bytes a = makeText(60000, 6), b = makeRandom(30000, 8), c = makeSkewed(50000, 9);
  Bytes data;
  Bytes packed(200000);
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  zs.next_out = packed.data();
  zs.avail_out = static_cast<uInt>(packed.size());
  struct Part {
    const Bytes &bytes;
    int level, strategy;
  } parts[] = {{a, 6, Z_DEFAULT_STRATEGY}, {b, 0, Z_DEFAULT_STRATEGY}, {a, 9, Z_FIXED},
               {c, 1, Z_DEFAULT_STRATEGY}, {b, 6, Z_HUFFMAN_ONLY}, {a, 9, Z_DEFAULT_STRATEGY}};
  for (size_t i = 0; i < std::size(parts); ++i) {
    deflateParams(&zs, parts[i].level, parts[i].strategy);
    zs.next_in = const_cast<Bytef *>(parts[i].bytes.data());
    zs.avail_in = static_cast<uInt>(parts[i].bytes.size());
    ASSERT_NE(deflate(&zs, i + 1 == std::size(parts) ? Z_FINISH : Z_BLOCK), Z_STREAM_ERROR);
    data.insert(data.end(), parts[i].bytes.begin(), parts[i].bytes.end());
  }
  packed.resize(zs.total_out);
  deflateEnd(&zs);
  ASSERT_EQ(zlibInflate(packed, true), data);

  const std::vector<size_t> ends = blockEnds(packed, true);
  ASSERT_GT(ends.size(), 6u);
  auto inf = std::make_unique<Inflater>();
  for (size_t end : ends) {
    SCOPED_TRACE("block end at " + std::to_string(end));
    Source src{packed};
    inf->setup(true);
    Bytes out(end);
    ASSERT_EQ(inf->inflate(out, src).size(), end);
    // The rest in steps that end mid-match, mid-block and on further block ends.
    for (size_t step : {size_t{1}, size_t{7}, size_t{258}, size_t{65536}}) {
      Bytes buf(step);
      for (int k = 0; k < 3; ++k) {
        auto got = inf->inflate(buf, src);
        out.insert(out.end(), got.begin(), got.end());
      }
    }
    Bytes buf(1 << 20);
    for (;;) {
      auto got = inf->inflate(buf, src);
      out.insert(out.end(), got.begin(), got.end());
      if (got.size() < buf.size()) break;
    }
    EXPECT_EQ(out, data);
  }
}

TEST(InflateDifferential, MatchesAtTheWindowEdgeAndBothLengthLimits) {
  // Random bytes, then fixed-code matches of every kind of distance and the shortest and
  // longest lengths, decoded in steps that split them between calls and between the window and
  // the caller's buffer.
  Bytes head = makeRandom(40000, 12);
  BitWriter w;
  w.stored(head.data(), head.size(), false);
  w.bits(1, 1);
  w.bits(1, 2);
  Bytes expect = head;
  const unsigned dists[] = {32768, 32767, 32000, 300, 17, 16, 15, 9, 8, 7, 4, 3, 2, 1};
  const unsigned lens[] = {3, 258, 4, 257, 10, 200};
  for (int round = 0; round < 3; ++round)
    for (unsigned dist : dists)
      for (unsigned len : lens) {
        w.fixedMatch(len, dist);
        for (unsigned k = 0; k < len; ++k) expect.push_back(expect[expect.size() - dist]);
        w.fixedLit(static_cast<unsigned>(expect.size() % 251));
        expect.push_back(static_cast<uint8_t>(expect.size() % 251));
      }
  w.fixedLit(256);
  Bytes packed = w.finish();
  ASSERT_EQ(zlibInflate(packed, true), expect);
  auto inf = std::make_unique<Inflater>();
  for (size_t step : {size_t{1}, size_t{7}, size_t{258}, size_t{300}, size_t{4099}, size_t{65536}, size_t{1} << 20})
    EXPECT_EQ(inflateAll(*inf, packed, true, step), expect) << "step " << step;
}

TEST(InflateDifferential, DamagedStreamsFailAsTheCarefulPathDoes) {
  // One-byte changes of real streams. Decoded one byte per call, only the careful path runs;
  // with large calls the fast loop must fail with the same message in the call that covers the
  // same output position, having delivered the same bytes before it.
  struct Outcome {
    Bytes out;
    std::string error;
  };
  auto decode = [](Inflater &inf, const Bytes &packed, bool raw, size_t step) {
    Outcome o;
    Source src{packed};
    inf.setup(raw);
    Bytes buf(step);
    try {
      for (;;) {
        auto got = inf.inflate(buf, src);
        o.out.insert(o.out.end(), got.begin(), got.end());
        if (got.size() < buf.size()) break;
      }
    } catch (const std::exception &e) {
      o.error = e.what();
    }
    return o;
  };
  const Bytes sources[] = {makeText(40000, 21), makeSkewed(30000, 22), makeRandom(3000, 23)};
  auto inf = std::make_unique<Inflater>();
  std::mt19937 rng(99);
  std::map<std::string, int> seen;
  for (const Bytes &data : sources) {
    for (int level : {1, 6, 9}) {
      const bool raw = level != 6;
      const Bytes good = zCompress(data, level, raw ? -15 : 15);
      for (int trial = 0; trial < 60; ++trial) {
        Bytes bad = good;
        bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        const Outcome careful = decode(*inf, bad, raw, 1);
        ++seen[careful.error];
        for (size_t step : {size_t{7}, size_t{258}, size_t{4096}, size_t{65536}}) {
          SCOPED_TRACE("level " + std::to_string(level) + " trial " + std::to_string(trial) + " step " +
                       std::to_string(step));
          const Outcome fast = decode(*inf, bad, raw, step);
          EXPECT_EQ(fast.error, careful.error);
          const size_t delivered = careful.error.empty() ? careful.out.size() : careful.out.size() / step * step;
          ASSERT_EQ(fast.out.size(), delivered);
          EXPECT_TRUE(std::equal(fast.out.begin(), fast.out.end(), careful.out.begin()));
        }
      }
    }
  }
  // The changes reach the fast loop's refusals, not only the block headers.
  EXPECT_GT(seen["invalid distance"], 0);
  EXPECT_GT(seen["invalid symbol"] + seen["invalid checksum"], 0);
}
