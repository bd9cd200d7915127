// Deflate64 (ZIP method 9): members written by 7-Zip, and blocks written here for what 7-Zip
// does not write on purpose (the longest lengths, window boundaries, damaged headers).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "arctest.h"
#include "qz/vfs/arc/zipmethods.h"

namespace {

using namespace qz;
using namespace arctest;

// ---- blocks written here

class BlockWriter {
public:
  void bits(unsigned v, unsigned w) {
    for (unsigned i = 0; i < w; ++i, ++n_) {
      if (n_ % 8 == 0) out_.push_back(0);
      out_.back() = static_cast<uint8_t>(out_.back() | ((v >> i) & 1) << (n_ % 8));
    }
  }
  // The outer remainder matters when the position is already aligned: 8 - 0 would otherwise write
  // a whole zero byte. At bit 3 it writes 5 bits.
  void align() { bits(0, (8 - n_ % 8) % 8); }
  const Bytes &bytes() const { return out_; }

private:
  Bytes out_;
  unsigned n_ = 0;
};

// Canonical codes for a list of lengths, sent first bit first.
struct Canonical {
  std::vector<unsigned> lengths, codes;
  explicit Canonical(std::vector<unsigned> l) : lengths(std::move(l)), codes(lengths.size()) {
    // Symbols of length 0 get no code. For the fixed lengths, 7-bit codes run from 0 to 23, the
    // 8-bit ones start at 48 and the 9-bit ones at 400.
    unsigned code = 0;
    for (unsigned len = 1; len <= 15; ++len) {
      for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) codes[s] = code++;
      code <<= 1;
    }
  }
  void put(BlockWriter &w, unsigned sym) const {
    // A failed assertion only leaves this method, so the stream goes on without the symbol and the
    // test is marked as failed.
    ASSERT_NE(lengths.at(sym), 0u) << "symbol " << sym << " has no code";
    for (unsigned i = lengths[sym]; i-- > 0;) w.bits(codes[sym] >> i & 1, 1);
  }
};

std::vector<unsigned> fixedLitLengths() {
  std::vector<unsigned> l(288);
  // All 288 symbols are needed for a complete code, though 286 and 287 may not occur in a stream.
  // Having a code for 286 lets a test send it on purpose.
  for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return l;
}

// Besides literals and matches there is a third kind, with literal -2, made by rawSymbol: `length`
// then holds the symbol to send.
struct Op {
  int literal;       // -1: a match
  unsigned length;   // of a match
  unsigned distance;
  bool long285;      // code the length with symbol 285 (base 3, 16 extra bits), as above 258
};
Op lit(int b) { return {b, 0, 0, false}; }
Op match(unsigned length, unsigned distance, bool long285 = false) { return {-1, length, distance, long285}; }

// Indexed by symbol less 257, for symbols 257 to 284. The last row reaches 227 + 31 = 258, so only
// longer matches need symbol 285.
const unsigned kLenBase[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
const unsigned kLenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// A deflate64 stream under construction, with the bytes it must decode to.
class Stream {
public:
  Stream &stored(const Bytes &data, bool final = false, bool badComplement = false) {
    header(final, 0);
    w_.align();
    w_.bits(static_cast<unsigned>(data.size()), 16);
    // The length is followed by its 16-bit complement, which the decoder compares. Flipping the
    // lowest bit is enough to make the two disagree. The field limits a block to 65535 bytes.
    w_.bits((~static_cast<unsigned>(data.size()) & 0xFFFF) ^ (badComplement ? 1 : 0), 16);
    for (uint8_t b : data) w_.bits(b, 8);
    plain_.insert(plain_.end(), data.begin(), data.end());
    return *this;
  }
  Stream &fixed(const std::vector<Op> &ops, bool final = false) {
    header(final, 1);
    codes(Canonical(fixedLitLengths()), Canonical(std::vector<unsigned>(32, 5)), ops);
    return *this;
  }
  // Dynamic tables, sent with a code-length code of 4 bits for each of the lengths 0 to 15.
  Stream &dynamic(const std::vector<unsigned> &lit, const std::vector<unsigned> &dist, const std::vector<Op> &ops,
                  bool final = false) {
    header(final, 2);
    // The header stores counts less their minimum: 286 literal/length codes are sent as 29, a
    // single distance code as 0.
    w_.bits(static_cast<unsigned>(lit.size() - 257), 5);
    w_.bits(static_cast<unsigned>(dist.size() - 1), 5);
    w_.bits(19 - 4, 4);
    // Deflate prescribes this order. Giving 16, 17 and 18 length 0 rules out the repeat codes, so
    // each length is sent singly. The other sixteen symbols get 4 bits each, which makes a
    // complete code.
    for (unsigned sym : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15}) w_.bits(sym < 16 ? 4 : 0, 3);
    // With sixteen codes of equal length the canonical code of a length is the length itself, so
    // its four bits can be written directly, highest first.
    for (const auto *l : {&lit, &dist})
      for (unsigned len : *l)
        for (unsigned i = 4; i-- > 0;) w_.bits(len >> i & 1, 1);
    // Without operations not even the end-of-block symbol is sent. The damaged-header cases rely
    // on this, as their tables may have no code for it.
    if (!ops.empty()) codes(Canonical(lit), Canonical(dist), ops);
    return *this;
  }
  Stream &raw(unsigned v, unsigned w) {
    w_.bits(v, w);
    return *this;
  }
  const Bytes &packed() const { return w_.bytes(); }
  const Bytes &plain() const { return plain_; }

private:
  void header(bool final, unsigned type) {
    w_.bits(final ? 1 : 0, 1);
    w_.bits(type, 2);
  }
  void codes(const Canonical &lit, const Canonical &dist, const std::vector<Op> &ops) {
    for (const Op &op : ops) {
      if (op.literal >= 0) {
        lit.put(w_, static_cast<unsigned>(op.literal));
        plain_.push_back(static_cast<uint8_t>(op.literal));
        continue;
      }
      if (op.literal == -2) {  // a raw symbol, for codes no encoder may send
        // Adds nothing to plain_, since the decoder is expected to stop here.
        lit.put(w_, op.length);
        continue;
      }
      if (op.long285 || op.length > 258) {
        lit.put(w_, 285);
        // Symbol 285 carries the length less 3 in 16 bits: 3 becomes 0 and 65538 becomes 65535.
        w_.bits(op.length - 3, 16);
      } else {
        // Searches down for the largest base not above the length. Length 258 stops at once at
        // base 227 and sends 31 in 5 extra bits.
        unsigned i = 27;
        while (kLenBase[i] > op.length) --i;
        lit.put(w_, 257 + i);
        w_.bits(op.length - kLenBase[i], kLenExtra[i]);
      }
      // Ends at the latest at symbol 0, whose base is 1, so a distance must be at least 1.
      unsigned d = 31;
      while (distBase(d) > op.distance) --d;
      dist.put(w_, d);
      // The first four symbols stand for one distance each. From symbol 4 on there is one extra
      // bit for every two symbols, up to 14 for symbols 30 and 31.
      w_.bits(op.distance - distBase(d), d < 4 ? 0 : d / 2 - 1);
      // Byte by byte, so that a match longer than its distance repeats its own output.
      for (unsigned i = 0; i < op.length; ++i) {
        const uint8_t b = plain_.size() >= op.distance ? plain_[plain_.size() - op.distance] : 0;
        plain_.push_back(b);
      }
    }
    // Closes the block; each fixed block and each dynamic block with operations passes here.
    lit.put(w_, 256);
  }
  // Symbol 30 gives (2 << 14) + 1 = 32769 and symbol 31 gives (3 << 14) + 1 = 49153. With 14 extra
  // bits the latter reaches 65536, the whole window.
  static unsigned distBase(unsigned d) { return d < 4 ? d + 1 : ((2 + d % 2) << (d / 2 - 1)) + 1; }

  BlockWriter w_;
  Bytes plain_;
};

Op rawSymbol(unsigned sym) { return {-2, sym, 0, false}; }

VFile openDeflated64(const MemFile &m, int64_t size) {
  return openZipLegacyMember("d64", m.file, 0, m.file.size(), size, 9, 0);
}

// Chunk sizes the decoder hands on, and the bytes, driving it directly.
struct Chunks {
  std::vector<size_t> sizes;
  Bytes bytes;
};
// Bypasses the VFile layer, so the sizes recorded are those the decoder passes to its sink, and
// its exceptions arrive without the "read error" wrapping.
Chunks decodeDirectly(const Bytes &packed, uint32_t size) {
  MemFile m = memFile(packed);
  Inflater64 dec;
  dec.setup(m.file, 9, 0, static_cast<uint32_t>(packed.size()), size);
  Chunks c;
  auto sink = [&](std::span<const uint8_t> b) {
    c.sizes.push_back(b.size());
    c.bytes.insert(c.bytes.end(), b.begin(), b.end());
  };
  // The body is empty because the sink collects the output during the call; a false result ends
  // the loop.
  while (dec.unpack(sink)) {
  }
  dec.close();
  return c;
}

// Lengths making complete codes: literals 9 bits, 256 and 257 5 bits, 258 to 285 6 bits.
std::vector<unsigned> dynLitLengths() {
  // The lengths add up to a complete code: 256/512 + 2/32 + 28/64 = 1.
  std::vector<unsigned> l(286, 6);
  std::fill(l.begin(), l.begin() + 256, 9);
  l[256] = l[257] = 5;
  return l;
}

TEST(Inflater64, DecodesWrittenBlocks) {
  // 65535 is the most one stored block can hold, one byte short of the window. The match or block
  // after it therefore crosses the window's end.
  const Bytes rnd = makeRandom(65535, 11);
  const Bytes rnd2 = makeRandom(6000, 12);
  std::vector<unsigned> twoDist(32, 0);
  // Two codes of length 1 are complete by themselves and leave symbols 1 to 30 unused.
  twoDist[0] = twoDist[31] = 1;
  // The block methods return a reference, so the std::move in each row moves the temporary stream
  // into the case instead of copying its buffers.
  struct Case {
    const char *name;
    Stream s;
  } cases[] = {
      {"fixed codes: symbol 285 with extra 0 and 65535", std::move(Stream().fixed(
           {lit('a'), lit('b'), match(3, 2, true), match(65538, 1, true), match(258, 3)}, true))},
      {"distance codes 30 and 31 once that much output exists",
       std::move(Stream().stored(rnd).fixed({match(20, 32769), match(7, 49153), match(9, 65535)}, true))},
      {"distance 65536 after the window filled once",
       std::move(Stream().stored(rnd).stored(rnd2).fixed({match(300, 65536), lit(7)}, true))},
      {"a match that fills the window twice",
       std::move(Stream().stored(rnd).fixed({match(65538, 1, true), match(65537, 65536, true)}, true))},
      {"dynamic codes", std::move(Stream().dynamic(dynLitLengths(), std::vector<unsigned>(32, 5),
                                                   {lit(1), lit(200), match(4, 2), match(1000, 1, true), lit(9)}, true))},
      {"dynamic codes with a single distance code of length 1",
       std::move(Stream().dynamic(dynLitLengths(), std::vector<unsigned>{1}, {lit('q'), match(40, 1)}, true))},
      {"stored, fixed and dynamic blocks in a row",
       std::move(Stream().stored({1, 2, 3}).fixed({match(30, 3)}).dynamic(dynLitLengths(), twoDist, {match(5, 1)}).stored({}, true))},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes &plain = c.s.plain();
    Chunks direct = decodeDirectly(c.s.packed(), static_cast<uint32_t>(plain.size()));
    EXPECT_EQ(direct.bytes, plain);
    // The decoder hands on output only in full windows; the last chunk alone may be shorter.
    for (size_t i = 0; i + 1 < direct.sizes.size(); ++i) EXPECT_EQ(direct.sizes[i], 65536u);
    MemFile m = memFile(c.s.packed());
    VFile f = openDeflated64(m, static_cast<int64_t>(plain.size()));
    EXPECT_EQ(readAll(f), plain);
    // Going back from the end asks for output already passed, so the decoder has to work its way
    // to the tail again.
    f.seek(static_cast<int64_t>(plain.size()) - 3);
    EXPECT_EQ(readAll(f), Bytes(plain.end() - 3, plain.end()));
  }
}

TEST(Inflater64, HandsOnWholeWindowsThenTheRest) {
  Stream s;
  // The blocks are 60000 and 10000 bytes, but the chunks follow the window: 65536 first, then
  // 70000 - 65536 = 4464.
  s.stored(makeRandom(60000)).stored(makeRandom(10000, 3), true);
  Chunks c = decodeDirectly(s.packed(), 70000);
  EXPECT_EQ(c.sizes, (std::vector<size_t>{65536, 4464}));
  EXPECT_EQ(c.bytes, s.plain());
}

TEST(Inflater64, EmptyFinalStoredBlockGivesNothing) {
  Stream s;
  s.stored({}, true);
  // Ten bytes are announced, yet the final block ends the stream first. That is no error at this
  // level: the sink is simply not called.
  Chunks c = decodeDirectly(s.packed(), 10);
  EXPECT_TRUE(c.sizes.empty());
}

TEST(Inflater64, MemberOfSizeZeroReadsNothing) {
  MemFile m = memFile(Bytes{});
  EXPECT_TRUE(readAll(openDeflated64(m, 0)).empty());
}

TEST(Inflater64, RefusesDamagedStreams) {
  std::vector<unsigned> no256 = dynLitLengths();
  no256[256] = 0;
  no256[258] = 5;  // still complete
  // One more than the 286 lengths deflate allows, so the count in the header is already wrong.
  std::vector<unsigned> tooMany(287, 0);
  // Each row aims at one defect. The raw bits 7 are a final flag with block type 3, and the 16
  // zeros behind them keep the data from ending first. In the last row the only block is not
  // marked final, so the decoder looks for another.
  struct Case {
    const char *name;
    Stream s;
  } cases[] = {
      {"stored length and complement disagree", std::move(Stream().stored({1, 2, 3}, true, true))},
      {"block type 3", std::move(Stream().raw(7, 3).raw(0, 16))},
      {"287 literal/length codes", std::move(Stream().dynamic(tooMany, std::vector<unsigned>(32, 5), {}, true))},
      {"no code for the end of block", std::move(Stream().dynamic(no256, std::vector<unsigned>(32, 5), {}, true))},
      {"no distance codes", std::move(Stream().dynamic(dynLitLengths(), std::vector<unsigned>(32, 0), {}, true))},
      {"a distance beyond the output", std::move(Stream().fixed({lit('a'), match(3, 2)}, true))},
      {"literal/length symbol 286", std::move(Stream().fixed({lit('a'), rawSymbol(286)}, true))},
      {"the data ends before the final block", std::move(Stream().stored({1, 2, 3}))},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    MemFile m = memFile(c.s.packed());
    // The announced size is larger than any of these streams yields, so reading does not stop
    // before the defect. Opening succeeds or fails inside the same lambda.
    EXPECT_EQ(errorOf([&] { readAll(openDeflated64(m, 100000)); }), "read error <- inflate9 packed data corrupted");
  }
}

// ---- members written by 7-Zip

struct ZipMember {
  uint16_t method;
  // `start` is the offset of the packed data itself, behind the local header.
  int64_t start, pksize, size;
};

// The first local header's member (7-Zip writes the sizes there).
ZipMember firstMember(const Bytes &zip) {
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(zip.at(at) | zip.at(at + 1) << 8); };
  // The upper half is widened before the shift; as a plain int, a value of 0x8000 or more would
  // overflow.
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16); };
  EXPECT_EQ(u32(0), 0x04034b50u);
  // The fixed part of the header is 30 bytes, followed by a name and an extra field whose lengths
  // stand at 26 and 28. With the 10-byte name "member.bin" and no extra field, data starts at 40.
  return {u16(8), 30 + u16(26) + u16(28), u32(18), u32(22)};
}

class SevenZipDeflate64 : public ::testing::Test {
protected:
  // Packs `plain` alone into a ZIP with 7-Zip's deflate64; the member's packed data and method.
  static Bytes pack(const Bytes &plain, ZipMember &m) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::string dir = env("QZ_BINARY_DIR") + "/d64-" + std::to_string(::getpid());
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before 7z reads it.
    std::ofstream(dir + "/member.bin", std::ios::binary).write(reinterpret_cast<const char *>(plain.data()),
                                                               static_cast<std::streamsize>(plain.size()));
    cmd = "cd '" + dir + "' && 7z a -tzip -mm=Deflate64 a.zip member.bin >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "7z failed (QZ_BINARY_DIR set?)";
    Bytes zip = readFile(dir + "/a.zip");
    cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // Too short for a local header. The empty result leaves `m` untouched, so callers must check
    // it before using the member's fields.
    if (zip.size() < 30) return {};
    m = firstMember(zip);
    return zip;
  }
};

TEST_F(SevenZipDeflate64, DecodesMembers) {
  const Bytes block = makeRandom(40000, 5);
  Bytes far = block;  // only distances above 32768 shrink this
  // Puts the copies 41000 bytes apart, beyond the 32768 of ordinary deflate.
  far.insert(far.end(), 1000, '\n');
  far.insert(far.end(), block.begin(), block.end());
  Bytes runs{'a', 'b'};
  runs.insert(runs.end(), 200000, 'z');
  struct Case {
    const char *name;
    Bytes plain;
  } cases[] = {{"text", makeText(150000)}, {"far repeats", far}, {"long runs", runs}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ZipMember zm{};
    Bytes zip = pack(c.plain, zm);
    ASSERT_FALSE(zip.empty());
    EXPECT_EQ(zm.method, 9);
    EXPECT_EQ(zm.size, static_cast<int64_t>(c.plain.size()));
    if (c.plain == far) {
      // The input has 81000 bytes, of which 40000 are random and do not shrink. Staying under
      // 45000 proves that the second copy was coded as matches at distance 41000, so the far
      // distances really are tested.
      EXPECT_LT(zm.pksize, 45000);
    }
    MemFile m = memFile(zip);
    VFile f = openZipLegacyMember("member.bin", m.file, zm.start, zm.pksize, zm.size, zm.method, 0);
    EXPECT_EQ(f.size(), zm.size);
    EXPECT_EQ(readAll(f, 5000), c.plain);
    f.seek(zm.size / 3);
    EXPECT_EQ(readAll(f), Bytes(c.plain.begin() + zm.size / 3, c.plain.end()));
    f.seek(0);
    EXPECT_EQ(readAll(f), c.plain);
  }
}

TEST_F(SevenZipDeflate64, RefusesCutMembers) {
  ZipMember zm{};
  const Bytes plain = makeText(20000);
  Bytes zip = pack(plain, zm);
  ASSERT_FALSE(zip.empty());
  MemFile m = memFile(zip);
  // Half the packed bytes with the full unpacked size: the decoder must report the shortage
  // instead of returning a short member.
  VFile f = openZipLegacyMember("member.bin", m.file, zm.start, zm.pksize / 2, zm.size, zm.method, 0);
  EXPECT_EQ(errorOf([&] { readAll(f); }), "read error <- inflate9 packed data corrupted");
}

}  // namespace

namespace {

// Every byte of valid members damaged in turn: decoded, or refused with the decoder's message.
TEST_F(SevenZipDeflate64, DamagedBytesDecodeOrFailCleanly) {
  ZipMember zm{};
  const Bytes zip = pack(makeText(3000, 9), zm);
  ASSERT_FALSE(zip.empty());
  Stream written;
  written.stored({1, 2}).fixed({lit(3), match(70000, 2)}).dynamic(dynLitLengths(), std::vector<unsigned>{1},
                                                                  {lit('q'), match(40, 1)}, true);
  struct Case {
    Bytes packed;
    int64_t size;
  } cases[] = {{Bytes(zip.begin() + zm.start, zip.begin() + zm.start + zm.pksize), zm.size},
               {written.packed(), static_cast<int64_t>(written.plain().size())}};
  // Both cases hold bare packed data, the first cut out of its ZIP, so the damage hits the
  // compressed stream and not the headers.
  for (const auto &c : cases) {
    for (size_t at = 0; at < c.packed.size(); ++at) {
      Bytes bad = c.packed;
      bad[at] ^= 0x3C;
      MemFile m = memFile(bad);
      const std::string e = errorOf([&] { readAll(openDeflated64(m, c.size)); });
      // Success is allowed because some damage still leaves a valid stream, such as a changed
      // literal, and no checksum is passed in that could reveal it.
      EXPECT_TRUE(e == "(no error)" || e == "read error <- inflate9 packed data corrupted") << "byte " << at << ": " << e;
    }
  }
}

}  // namespace
