// Implode (ZIP method 6) over streams made here from the format: Shannon-Fano tree descriptions,
// then literals and matches coded with them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arctest.h"
#include "qz/vfs/arc/zipmethods.h"

namespace {

using namespace qz;
using namespace arctest;

// Bits least significant first, as the decoder reads them.
struct BitSink {
  Bytes out;
  // Counts bits, not bytes; a multiple of 8 means the next bit opens a new byte.
  unsigned n = 0;
  // Values run across byte borders. After put(1, 1), put(0x71, 8) fills the first byte to 0xE3 and
  // leaves the top bit, a 0, in a second byte.
  void put(unsigned v, unsigned w) {
    for (unsigned i = 0; i < w; ++i, ++n) {
      if (n % 8 == 0) out.push_back(0);
      out.back() = static_cast<uint8_t>(out.back() | ((v >> i) & 1) << (n % 8));
    }
  }
};

// A tree as the format sends it: one length per symbol. Codes are the canonical ones with the
// shortest codes first, each bit inverted, sent first bit first.
struct SfTree {
  // Must stay declared before `codes`: members are initialised in this order, and `codes` takes
  // its size from `lengths` after the argument has been moved away.
  std::vector<unsigned> lengths;
  std::vector<uint32_t> codes;

  explicit SfTree(std::vector<unsigned> l) : lengths(std::move(l)), codes(lengths.size()) {
    // Codes count upwards within a length and double when moving to the next. In kLengthTree
    // symbol 0 gets 0, the two 3-bit symbols get 100 and 101, the 7-bit ones start at 96 and the
    // 8-bit ones run from 198 to 255.
    uint32_t code = 0;
    for (unsigned len = 1; len <= 16; ++len) {
      for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) codes[s] = code++;
      code <<= 1;
    }
  }
  // Runs of equal lengths, at most 16 each, after a count byte.
  Bytes description() const {
    Bytes runs;
    for (size_t s = 0; s < lengths.size();) {
      size_t r = 1;
      while (s + r < lengths.size() && lengths[s + r] == lengths[s] && r < 16) ++r;
      // The high half holds the run less one, the low half the length less one. The 58 symbols of
      // length 8 become F7 F7 F7 97, that is 16 + 16 + 16 + 10.
      runs.push_back(static_cast<uint8_t>((r - 1) << 4 | (lengths[s] - 1)));
      s += r;
    }
    // The count is stored less one, so there must be at least one run. kDistanceTree gives 03 F5
    // F5 F5 F5.
    Bytes d{static_cast<uint8_t>(runs.size() - 1)};
    d.insert(d.end(), runs.begin(), runs.end());
    return d;
  }
  void put(BitSink &bits, unsigned sym) const {
    // Goes from the code's highest bit down and inverts each one: symbol 1 of kLengthTree, code
    // 100, is sent as 0, 1, 1.
    for (unsigned i = lengths[sym]; i-- > 0;) bits.put(~codes[sym] >> i & 1, 1);
  }
};

// Each pair is a number of symbols and the code length they share.
std::vector<unsigned> repeated(std::initializer_list<std::pair<unsigned, unsigned>> runs) {
  std::vector<unsigned> l;
  for (auto [count, len] : runs) l.insert(l.end(), count, len);
  return l;
}

// Complete codes of differing lengths.
const SfTree kLiteralTree(repeated({{128, 9}, {64, 7}, {64, 8}}));
// Complete, as the decoder demands: 1/2 + 2/8 + 3/128 + 58/256 = 1, over 64 symbols. Changing one
// length means rebalancing the others.
const SfTree kLengthTree(repeated({{1, 1}, {2, 3}, {3, 7}, {58, 8}}));
const SfTree kDistanceTree(repeated({{64, 6}}));

struct Op {
  int literal;  // -1 for a match
  unsigned distance = 0, length = 0;
};
Op lit(int b) { return {b}; }
Op match(unsigned distance, unsigned length) { return {-1, distance, length}; }

struct Imploded {
  Bytes packed, plain;
};

// Builds the packed stream and the expected output side by side, so the tests compare the decoder
// with an independent model. Flag 4 adds a literal tree and raises the shortest match from 2 to 3;
// flag 2 widens the distance's low part from 6 to 7 bits.
Imploded implode(unsigned flags, const std::vector<Op> &ops) {
  const bool literalTree = flags & 4;
  const unsigned lowBits = (flags & 2) ? 7 : 6;
  const unsigned minMatch = literalTree ? 3 : 2;
  Imploded r;
  if (literalTree) {
    Bytes d = kLiteralTree.description();
    r.packed.insert(r.packed.end(), d.begin(), d.end());
  }
  // The order is fixed: the literal tree if there is one, then lengths, then distances. The coded
  // bits start on a fresh byte after them.
  for (const SfTree *t : {&kLengthTree, &kDistanceTree}) {
    Bytes d = t->description();
    r.packed.insert(r.packed.end(), d.begin(), d.end());
  }
  BitSink bits;
  for (const Op &op : ops) {
    if (op.literal >= 0) {
      bits.put(1, 1);
      if (literalTree)
        kLiteralTree.put(bits, static_cast<unsigned>(op.literal));
      else
        bits.put(static_cast<unsigned>(op.literal), 8);
      r.plain.push_back(static_cast<uint8_t>(op.literal));
      continue;
    }
    bits.put(0, 1);
    // The distance is stored less one, low bits raw and the rest as a tree symbol. With 6 low
    // bits, 4096 becomes 4095: low bits 63 and symbol 63, the farthest reach.
    bits.put((op.distance - 1) & ((1u << lowBits) - 1), lowBits);
    kDistanceTree.put(bits, (op.distance - 1) >> lowBits);
    const unsigned v = op.length - minMatch;
    // Symbol 63 announces an extra byte, even when that byte is 0. With shortest match 2, length
    // 65 is symbol 63 plus 0, and length 320 is symbol 63 plus 255, the maximum.
    kLengthTree.put(bits, v < 63 ? v : 63);
    if (v >= 63) bits.put(v - 63, 8);
    // Copying one byte at a time lets a match read what it has just written, so distance 1 repeats
    // the last byte. Positions before the output's start count as zeros.
    for (unsigned i = 0; i < op.length; ++i) {
      const size_t at = r.plain.size();
      r.plain.push_back(at >= op.distance ? r.plain[at - op.distance] : 0);
    }
  }
  r.packed.insert(r.packed.end(), bits.out.begin(), bits.out.end());
  return r;
}

// The packed data inside a file, between bytes that must never be read.
struct Member {
  MemFile file;
  // Covers the packed data only, without the guard bytes on either side.
  int64_t pksize;
};
Member member(const Bytes &packed) {
  Bytes f(7, 0xA5);
  f.insert(f.end(), packed.begin(), packed.end());
  f.insert(f.end(), 9, 0x5A);
  return {memFile(f), static_cast<int64_t>(packed.size())};
}

VFile openImploded(const Member &m, uint16_t flags, int64_t size) {
  // The 7 is the number of guard bytes that member() puts in front; the two must change together.
  return openZipLegacyMember("imploded", m.file.file, 7, m.pksize, size, 6, flags);
}

std::vector<Op> literalsOf(const std::string &s) {
  std::vector<Op> ops;
  for (unsigned char c : s) ops.push_back(lit(c));
  return ops;
}

TEST(Exploder, DecodesLiteralsAndMatches) {
  // The history is 255 + 30 * 320 = 9855 bytes, longer than the 8 KB window. Its pattern repeats
  // every 255 bytes, which divides neither 4096 nor 8192, so a distance that is off by one
  // produces different bytes.
  std::vector<Op> longHistory;
  for (int i = 0; i < 255; ++i) longHistory.push_back(lit(i));
  for (int i = 0; i < 30; ++i) longHistory.push_back(match(255, 320));
  struct Case {
    const char *name;
    uint16_t flags;
    std::vector<Op> ops;
  } cases[] = {
      {"raw literals, shortest match 2", 0, [] {
         // The first match copies "br" with the smallest length; the second overlaps itself and
         // repeats the "r" five times.
         auto o = literalsOf("brindle");
         o.push_back(match(7, 2));
         o.push_back(match(1, 5));
         return o;
       }()},
      {"literal tree, shortest match 3", 4, [] {
         // Characters below 128 use 9-bit codes, \x90 a 7-bit one and \xff an 8-bit one, so the
         // text covers the literal tree's three lengths.
         auto o = literalsOf("orvane\x90\xff");
         o.push_back(match(8, 3));
         o.push_back(match(3, 64));
         return o;
       }()},
      {"longest match: length symbol 63 and 255 more", 0, {lit('q'), lit('r'), match(2, 63 + 255 + 2)}},
      {"longest match with the literal tree", 4, {lit('q'), match(1, 63 + 255 + 3), match(1, 63 + 3)}},
      {"match before the output's start copies zeros", 0, {lit('a'), match(40, 6), lit('b')}},
      {"4 KB window: the farthest distance", 0, [&] {
         auto o = longHistory;
         o.push_back(match(4096, 30));
         return o;
       }()},
      {"8 KB window: low bits 127 and distance symbol 63 reach 8192", 2, [&] {
         auto o = longHistory;
         o.push_back(match(8192, 30));
         o.push_back(match(8191, 4));
         return o;
       }()},
      {"8 KB window with the literal tree", 6, [&] {
         auto o = longHistory;
         o.push_back(match(5000, 300));
         o.push_back(lit(200));
         return o;
       }()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Imploded im = implode(c.flags, c.ops);
    Member m = member(im.packed);
    VFile f = openImploded(m, c.flags, static_cast<int64_t>(im.plain.size()));
    EXPECT_EQ(readAll(f, 1000), im.plain);
    // Backwards restarts the decoder, which reads its trees again.
    f.seek(static_cast<int64_t>(im.plain.size() / 2));
    EXPECT_EQ(readAll(f, 3), Bytes(im.plain.begin() + static_cast<long>(im.plain.size() / 2), im.plain.end()));
    f.seek(0);
    EXPECT_EQ(readAll(f), im.plain);
  }
}

TEST(Exploder, MemberOfSizeZeroReadsNoTree) {
  // Flag 4 calls for a literal tree, yet there are no bytes to read it from. Opening succeeds only
  // because size 0 is handled before the trees; with size 100 the same empty data is refused
  // further down.
  Member m = member(Bytes{});
  VFile f = openImploded(m, 4, 0);
  EXPECT_TRUE(readAll(f).empty());
  EXPECT_EQ(f.size(), 0);
}

TEST(Exploder, StopsAtTheUnpackedSize) {
  // One literal and a match of 100 make 101 bytes, so size 50 falls inside the match and the copy
  // has to be cut after 49.
  Imploded im = implode(0, {lit('x'), match(1, 100)});
  Member m = member(im.packed);
  VFile f = openImploded(m, 0, 50);
  EXPECT_EQ(readAll(f), Bytes(im.plain.begin(), im.plain.begin() + 50));
}

TEST(Exploder, RefusesDamagedTrees) {
  const Bytes goodLength = kLengthTree.description();
  const Bytes goodDistance = kDistanceTree.description();
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    // The zeros keep data after the trees, so that a refusal comes from the tree itself and not
    // from running out of input.
    b.insert(b.end(), 16, 0);
    return b;
  };
  // The oversized descriptions go just beyond the alphabets: four runs of 16 and one more symbol
  // make 65 lengths for 64 symbols, and 17 runs of 16 make 272 for 256. The three-byte description
  // announces seven runs and holds two.
  struct Case {
    const char *name;
    uint16_t flags;
    Bytes packed;
  } cases[] = {
      {"a single code of length 1", 0, join({{0x00, 0x00}, goodDistance})},
      {"an incomplete code", 0, join({goodLength, SfTree(repeated({{63, 6}})).description()})},
      {"more lengths than the length tree has symbols", 0, join({{0x04, 0xF5, 0xF5, 0xF5, 0xF5, 0x05}, goodDistance})},
      {"more lengths than the literal tree has symbols", 4, join({Bytes(18, 0xF7), goodLength, goodDistance})},
      {"the description runs past the packed data", 0, Bytes(goodLength.begin(), goodLength.begin() + 3)},
      {"no packed data at all", 0, Bytes{}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Member m = member(c.packed);
    // Opening alone must throw, because the trees are read then; no read is needed. That is also
    // why the message lacks the "read error" part seen for data that ends early.
    EXPECT_EQ(errorOf([&] { openImploded(m, c.flags, 100); }), "invalid huffman tree");
  }
}

TEST(Exploder, RefusesPackedDataThatEndsEarly) {
  // Each of the 14 literals takes a flag bit and a 9-bit code, 140 bits in 18 bytes. Removing a
  // single byte leaves 136 bits, so the last literal is already incomplete.
  Imploded im = implode(4, literalsOf("guardian stage"));
  for (size_t cut : {size_t{1}, size_t{4}}) {
    // Cutting before member() adds its guards makes pksize shrink too. A decoder that ignored
    // pksize would read guard bytes instead of reporting the end.
    Member m = member(Bytes(im.packed.begin(), im.packed.end() - static_cast<long>(cut)));
    VFile f = openImploded(m, 4, static_cast<int64_t>(im.plain.size()));
    EXPECT_EQ(errorOf([&] { readAll(f); }), "read error <- unexpected EOF");
  }
}

}  // namespace

namespace {

// Every byte of a valid member damaged in turn: decoded, or refused with the decoder's messages.
TEST(Exploder, DamagedBytesDecodeOrFailCleanly) {
  std::vector<Op> ops = literalsOf("brindlecap guardian");
  ops.push_back(match(11, 40));
  ops.push_back(match(3, 300));
  // The two values cover raw literals with the small window, and the literal tree with the large
  // one.
  for (uint16_t flags : {0, 6}) {
    const Imploded im = implode(flags, ops);
    for (size_t at = 0; at < im.packed.size(); ++at) {
      Bytes bad = im.packed;
      bad[at] ^= 0x5A;
      Member m = member(bad);
      // Opening sits inside the lambda since a damaged tree throws there, while damaged codes show
      // up only on reading.
      const std::string e = errorOf([&] { readAll(openImploded(m, flags, static_cast<int64_t>(im.plain.size()))); });
      EXPECT_TRUE(e == "(no error)" || e == "invalid huffman tree" || e == "unexpected EOF" ||
                  e == "read error <- unexpected EOF")
          << "byte " << at << ": " << e;
    }
  }
}

}  // namespace
