// The deflate read stream, the compressing write stream, the decoder stream and the LZMA member
// decoder, through VFile handles over memory files.

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>

#include "arctest.h"
#include "lzmatest.h"
#include "qz/vfs/decoderstream.h"
#include "qz/vfs/deflatestream.h"
#include "qz/vfs/lzmadec.h"

namespace {

using namespace qz;
using namespace arctest;

// Inflates all of `in` with one Z_FINISH call, so `maxOut` must be at least the unpacked size: a
// smaller buffer ends the call before Z_STREAM_END and fails the check. 15 window bits take a zlib
// stream, -15 a raw deflate stream.
Bytes zUnpack(const Bytes &in, int windowBits, size_t maxOut) {
  z_stream zs{};
  inflateInit2(&zs, windowBits);
  Bytes out(maxOut);
  zs.next_in = const_cast<Bytef *>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int r = inflate(&zs, Z_FINISH);
  EXPECT_EQ(r, Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// ---- deflate read stream

struct Packed {
  MemFile file;
  Bytes plain;
  int64_t start, pksize;
};

// `plain` packed in `mode`, placed after 10 bytes of junk and followed by 10 more.
Packed packedFile(int mode, const Bytes &plain) {
  // Mode 0 stores the bytes as they are, 1 makes a zlib stream and 2 a raw deflate stream.
  Bytes body = mode == 0 ? plain : zCompress(plain, 9, mode == 1 ? 15 : -15);
  // The junk makes a wrong start or length visible: in mode 0 a read one byte early would return
  // 0xEE, and one byte too far 0xDD.
  Bytes file(10, 0xEE);
  file.insert(file.end(), body.begin(), body.end());
  file.insert(file.end(), 10, 0xDD);
  return {memFile(file), plain, 10, static_cast<int64_t>(body.size())};
}

TEST(DeflateReadStream, ReadsSeeksAndRestarts) {
  Bytes plain = makeText(70000);
  for (int mode : {0, 1, 2}) {
    for (bool knownSize : {true, false}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (knownSize ? " known size" : " unknown size"));
      Packed p = packedFile(mode, plain);
      // -1 withholds the unpacked size. The seeks from the end and size() below must still give
      // 70000.
      VFile f = makeZLibReadVFile(p.file.file, mode, knownSize ? static_cast<int64_t>(plain.size()) : -1, p.start,
                                  p.pksize, "member");
      EXPECT_EQ(readAll(f, 1), plain);
      f.seek(0);
      EXPECT_EQ(readAll(f, 4096), plain);
      // Forward past several kilobytes, then back again.
      for (int64_t at : {int64_t{50000}, int64_t{1234}, int64_t{69999}}) {
        f.seek(at);
        uint8_t b[3];
        auto got = rawRead(f, std::span<uint8_t>(b));
        // At 69999 just one of the 70000 bytes is left, so this 3-byte read may come back shorter.
        ASSERT_GE(got.size(), 1u);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], plain[static_cast<size_t>(at) + i]);
      }
      // The end: 0 from the end gives the size, a positive offset counts as 0.
      EXPECT_EQ(f.seek(0, 2), static_cast<int64_t>(plain.size()));
      EXPECT_EQ(f.seek(100, 2), static_cast<int64_t>(plain.size()));
      // A seek past the end stops at the end: 70500 gives 70000. The decoder stream further down
      // keeps such a position instead.
      EXPECT_EQ(f.seek(static_cast<int64_t>(plain.size()) + 500, 0), static_cast<int64_t>(plain.size()));
      EXPECT_EQ(f.size(), static_cast<int64_t>(plain.size()));
      // A read asking for more than remains returns what remains; the next one returns 0.
      f.seek(-5, 2);
      Bytes buf(100);
      EXPECT_EQ(rawRead(f, std::span<uint8_t>(buf)).size(), 5u);
      EXPECT_TRUE(f.eof());
      EXPECT_EQ(rawRead(f, std::span<uint8_t>(buf)).size(), 0u);
    }
  }
}

TEST(DeflateReadStream, WholeSourceAndCreatorChecks) {
  Bytes plain = makeText(3000);
  MemFile m = memFile(zCompress(plain, 9, 15));
  // A packed size of -1 takes the source from the start position to its end.
  EXPECT_EQ(readAll(makeZLibReadVFile(m.file, 1, -1, 0, -1, "all")), plain);
  EXPECT_EQ(readAll(makeZLibReadVFileZlib(m.file, -1, 0, -1, "all")), plain);
  EXPECT_EQ(errorOf([&] { makeZLibReadVFile(m.file, 1, -1, -1, -1, "x"); }), "invalid starting position");
  EXPECT_EQ(errorOf([&] { makeZLibReadVFile(m.file, 1, -2, 0, -1, "x"); }), "invalid unpacked size");
  EXPECT_EQ(errorOf([&] { makeZLibReadVFile(m.file, 1, -1, 1 << 20, -1, "x"); }), "invalid length");
  VFile named = makeZLibReadVFile(m.file, 1, -1, 0, -1, "the name");
  EXPECT_EQ(named.name(), "the name");
}

TEST(DeflateReadStream, TruncatedSourceThenDeadStream) {
  Bytes plain = makeText(50000);
  Bytes packed = zCompress(plain, 9, -15);
  // The first half of the stream still decodes at its beginning, so 100 bytes come out before
  // inflate runs out of input.
  packed.resize(packed.size() / 2);
  MemFile m = memFile(packed);
  VFile f = makeZLibReadVFile(m.file, 2, static_cast<int64_t>(plain.size()), 0, -1, "cut");
  Bytes buf(plain.size());
  ASSERT_EQ(rawRead(f, std::span<uint8_t>(buf).first(100)).size(), 100u);
  EXPECT_EQ(errorOf([&] { rawReadExact(f, std::span<uint8_t>(buf)); }), "read error <- out of data for inflate");
  // The failure sticks: another read at this position reports a dead stream instead of asking
  // inflate again.
  EXPECT_EQ(errorOf([&] { rawRead(f, std::span<uint8_t>(buf)); }), "read error <- dead stream");
  // A read behind the decoder restarts it.
  f.seek(0);
  EXPECT_EQ(rawRead(f, std::span<uint8_t>(buf).first(100)).size(), 100u);
}

// ---- compressing write stream

TEST(DeflateWriteStream, WritesZlibRawAndPlainAtTheCreationPosition) {
  Bytes plain = makeText(100000);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    VFile target = makeWritableMemoryVFile("target");
    // Moves the target to offset 3 before the stream is made. The output must begin there and
    // leave "abc" as it was.
    rawWrite(target, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>("abc"), 3));
    {
      VFile w = makeZLibWriteVFile(target, mode, 9, "w");
      rawWrite(w, std::span<const uint8_t>(plain.data(), 40000));
      rawWrite(w, std::span<const uint8_t>(plain.data() + 40000, plain.size() - 40000));
    }  // the last handle finishes the stream
    target.seek(0);
    Bytes all = readAll(target);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0], 'a');
    Bytes body(all.begin() + 3, all.end());
    // The unpack limit is 10 bytes above the expected size, so a slightly longer result still
    // finishes and then shows up as a difference.
    if (mode == 0) EXPECT_EQ(body, plain);
    else EXPECT_EQ(zUnpack(body, mode == 1 ? 15 : -15, plain.size() + 10), plain);
  }
}

TEST(DeflateWriteStream, NothingWrittenAndSeekBack) {
  VFile target = makeWritableMemoryVFile("target");
  { VFile w = makeZLibWriteVFile(target, 1, 9, "w"); }
  // Closing a stream that got no data writes nothing, not even a zlib header.
  EXPECT_EQ(target.size(), 0);
  VFile w = makeZLibWriteVFileZlib(target, -1, "w");
  // Random bytes hardly compress, so 100000 of them push output to the target while the stream is
  // still open; the tell() check below depends on that.
  std::mt19937 rng(3);
  Bytes noise(100000);
  for (auto &x : noise) x = static_cast<uint8_t>(rng());
  rawWrite(w, std::span<const uint8_t>(noise));
  ASSERT_GT(w.tell(), 0);  // some output has reached the target
  // The seek itself raises nothing here. The move back over written output is reported when the
  // handle is closed.
  w.seek(0);
  Bytes buf(10);
  EXPECT_EQ(errorOf([&] { rawRead(w, std::span<uint8_t>(buf)); }), "read error");
  EXPECT_EQ(errorOf([&] { w.close(); }), "read error <- zlib compression seek error");
}

// ---- decoder stream, over a decoder that makes a known pattern

struct PatternDecoder {
  // The decoder is moved into the stream, out of the tests' reach, so the counters are static.
  // Nothing sets them back: tests compare with a value saved earlier.
  static inline int unpackCalls = 0;
  static inline int resets = 0;
  VFile src;
  // `made` counts the bytes produced since the last setup or reset and stays within `size`; `step`
  // is the most that one unpack call makes.
  uint32_t size = 0, made = 0, step = 700;
  // The flags argument carries the step length here, with 0 standing for 700. The unnamed
  // arguments are ignored because the pattern needs no packed data.
  void setup(VFile s, unsigned flags, uint64_t, uint32_t, uint32_t sz) {
    src = std::move(s);
    size = sz;
    step = flags ? flags : 700;
    made = 0;
  }
  void reset() {
    ++resets;
    // This is a full restart, since each pattern byte depends on its offset alone.
    made = 0;
  }
  // Hands the next piece to `sink` and returns whether more is to come. With size 10000 and step
  // 700, 14 calls make 9800 bytes; the 15th makes 200 and returns false.
  bool unpack(FunctionRef<void(std::span<const uint8_t>)> sink) {
    ++unpackCalls;
    if (made >= size) return false;
    uint8_t buf[4096];
    uint32_t n = std::min(step, size - made);
    // 251 divides neither the 700-byte step nor the 1024-byte stream buffer, so a repeated or
    // dropped piece shifts the pattern: 700 % 251 is 198 and 1024 % 251 is 20.
    for (uint32_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>((made + i) % 251);
    sink(std::span<const uint8_t>(buf, n));
    made += n;
    return made < size;
  }
  void close() { src.close(); }
};

using PatternStream = VStreamDecoderLowLevelRO<PatternDecoder, 1024>;

VFile patternFile(uint32_t size, unsigned step = 0) {
  // One static source serves all pattern files and outlives each call. The decoder holds it but
  // never reads its 16 bytes.
  static MemFile src = memFile(Bytes(16, 0));
  return makeDecoderVFile("pattern", PatternStream(src.file, step, size, 0, 16));
}

TEST(DecoderStream, ReadsSeeksAndRestarts) {
  VFile f = patternFile(5);
  Bytes buf(10);
  EXPECT_EQ(rawRead(f, std::span<uint8_t>(buf)).size(), 5u);
  EXPECT_EQ(rawRead(f, std::span<uint8_t>(buf)).size(), 0u);
  EXPECT_TRUE(f.eof());

  VFile g = patternFile(50);
  // A seek from the start may go beyond the end and stays at 100, where reads give nothing. An
  // offset of 5 from the end, below, counts as 0 and gives 50.
  EXPECT_EQ(g.seek(100), 100);
  EXPECT_TRUE(g.eof());
  EXPECT_EQ(rawRead(g, std::span<uint8_t>(buf)).size(), 0u);
  EXPECT_EQ(g.seek(5, 2), 50);
  EXPECT_EQ(g.seek(-10, 2), 40);
  EXPECT_EQ(g.size(), 50);

  VFile h = patternFile(10000);
  h.seek(-10, 2);
  // Reading at 9990 runs the decoder forward, and going back to 0 needs a restart. Both together
  // must cost exactly one reset.
  int resetsBefore = PatternDecoder::resets;
  ASSERT_EQ(rawRead(h, std::span<uint8_t>(buf)).size(), 10u);
  // 9990 is 39 * 251 + 201, so the expected byte is 201.
  EXPECT_EQ(buf[0], static_cast<uint8_t>(9990 % 251));
  h.seek(0);
  ASSERT_EQ(rawRead(h, std::span<uint8_t>(buf)).size(), 10u);
  EXPECT_EQ(buf[3], 3);
  EXPECT_EQ(PatternDecoder::resets, resetsBefore + 1);
  h.seek(0);
  Bytes all = readAll(h, 333);
  ASSERT_EQ(all.size(), 10000u);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<uint8_t>(i % 251)) << i;
}

TEST(DecoderStream, EmptyMemberAndOversizedSteps) {
  int calls = PatternDecoder::unpackCalls;
  VFile e = patternFile(0);
  Bytes buf(10);
  EXPECT_EQ(rawRead(e, std::span<uint8_t>(buf)).size(), 0u);
  // With size 0 the stream answers without calling the decoder's unpack.
  EXPECT_EQ(PatternDecoder::unpackCalls, calls);
  // A step larger than the unpack buffer.
  VFile big = patternFile(5000, 2000);
  // One step makes 2000 bytes but the stream's buffer holds 1024, so the first piece is refused,
  // not cut.
  EXPECT_EQ(errorOf([&] { rawRead(big, std::span<uint8_t>(buf)); }), "read error <- out of unpack buffer");
}

// ---- the LZMA member decoder

struct LzmaMember {
  Bytes packed;  // ZIP LZMA header + stream
};

LzmaMember lzmaMember(const Bytes &plain, bool endMarker, uint32_t dict = 1 << 16, unsigned propsSize = 5) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  opt.dict_size = std::max<uint32_t>(dict, 4096);  // the header may declare less: it is raised
  Bytes stream = lzmaEncode(plain, opt, endMarker);
  // Two version bytes, then the property length as two little-endian bytes; the high one is fixed
  // at 0, so `propsSize` must stay below 256.
  Bytes m = {9, 20, static_cast<uint8_t>(propsSize), 0};
  // Preset 6 sets lc 3, lp 0 and pb 2, which gives (2 * 5 + 0) * 9 + 3 = 93.
  m.push_back(static_cast<uint8_t>((opt.pb * 5 + opt.lp) * 9 + opt.lc));
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(dict >> (8 * i)));
  // With a length of 7, two filler bytes follow the five used ones. The decoder must step over
  // them to find the stream at offset 11.
  for (unsigned i = 5; i < propsSize; ++i) m.push_back(0x55);
  m.insert(m.end(), stream.begin(), stream.end());
  return {m};
}

using LzmaStream = VStreamDecoderLowLevelRO<Unlzmaer, Unlzmaer::kBufferSize>;

// Decoders and stream records own buffers and a source reference: moved, never copied.
template <typename T> constexpr bool kMoveOnly = std::is_move_constructible_v<T> && !std::is_copy_constructible_v<T> &&
                                                 !std::is_copy_assignable_v<T>;
static_assert(kMoveOnly<Unlzmaer> && kMoveOnly<LzmaDecoderState> && kMoveOnly<LzmaStream>);
static_assert(kMoveOnly<ZLibLowLevelRO> && kMoveOnly<ZLibLowLevelWO>);
static_assert(!std::is_copy_constructible_v<Inflater>);

VFile lzmaFile(const MemFile &m, int64_t size, int64_t pksize = -1) {
  // 14 is the ZIP method number of LZMA. A negative `pksize` takes the whole file, while 0 is
  // passed on as an empty member.
  return makeDecoderVFile("lz", LzmaStream(m.file, 14, size, 0, pksize < 0 ? m.file.size() : pksize));
}

TEST(Unlzmaer, DecodesMembers) {
  Bytes plain = makeText(32768 + 3000);
  plain.insert(plain.end(), 4000, 'r');  // the last match crosses the 32768-byte chunk boundary
  struct Case {
    const char *name;
    bool eopm;
    uint32_t dict;
    unsigned propsSize;
  } cases[] = {{"no end marker", false, 1 << 16, 5},
               {"end marker", true, 1 << 16, 5},
               {"extra property bytes", false, 1 << 16, 7},
               {"dictionary size 0", false, 0, 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LzmaMember lm = lzmaMember(plain, c.eopm, c.dict, c.propsSize);
    // Taken before the junk is added, so the declared packed size ends in front of it.
    size_t packedLen = lm.packed.size();
    lm.packed.insert(lm.packed.end(), 100, 0xFF);  // never read: past the packed size
    MemFile m = memFile(lm.packed);
    VFile f = lzmaFile(m, static_cast<int64_t>(plain.size()), static_cast<int64_t>(packedLen));
    EXPECT_EQ(readAll(f), plain);
    f.seek(0);
    EXPECT_EQ(readAll(f, 1), plain);
    f.seek(37000);
    uint8_t b;
    ASSERT_EQ(rawRead(f, std::span<uint8_t>(&b, 1)).size(), 1u);
    EXPECT_EQ(b, plain[37000]);
  }
}

TEST(Unlzmaer, EndMarkerBeforeTheDeclaredSize) {
  Bytes plain = makeText(10000);
  MemFile m = memFile(lzmaMember(plain, true).packed);
  VFile f = lzmaFile(m, 15000);
  // The marker ends the data after 10000 bytes without an error, while size() goes on returning
  // the declared 15000.
  EXPECT_EQ(readAll(f), plain);
  EXPECT_EQ(f.size(), 15000);
}

TEST(Unlzmaer, EmptyMemberReadsNothing) {
  MemFile m = memFile(Bytes{});
  // The source has no header at all, so a member of size 0 must not fail for lack of one.
  VFile f = lzmaFile(m, 0, 0);
  EXPECT_TRUE(readAll(f).empty());
}

TEST(Unlzmaer, Refusals) {
  Bytes plain = makeText(5000);
  Bytes good = lzmaMember(plain, false).packed;
  // Changes one byte in a copy. Offsets 2 and 3 hold the property length, so a 1 at 3 makes 261.
  // Offset 4 packs lc, lp and pb, with 224 as the largest valid value. Offset 9 starts the LZMA
  // stream, whose first byte must be 0.
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  const auto half = Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  struct Case {
    const char *name;
    Bytes packed;
    const char *error;
    int64_t pksize = -1;  // -1: all of the bytes
  } cases[] = {
      {"3 bytes", Bytes(good.begin(), good.begin() + 3), "LZMA: invalid header"},
      {"props size 256+5", with(3, 1), "LZMA: invalid header"},
      {"props size 4", with(2, 4), "LZMA: invalid header size"},
      {"props byte 225", with(4, 225), "LZMA: invalid properties"},
      {"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), "LZMA: out of data"},
      {"header only", Bytes(good.begin(), good.begin() + 9), "LZMA: out of data"},
      {"properties cut short", Bytes(good.begin(), good.begin() + 6), "LZMA: out of data"},
      {"first range byte", with(9, 1), "LZMA stream corrupted"},
      // The archive ends before the member's packed size does.
      {"file shorter than the packed size", half, "LZMA: out of data", static_cast<int64_t>(good.size())},
      // A header cut short by the file is the file layer's short read.
      {"file ends inside the header", Bytes(good.begin(), good.begin() + 6), "read error", static_cast<int64_t>(good.size())},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    MemFile m = memFile(c.packed);
    VFile f = lzmaFile(m, static_cast<int64_t>(plain.size()), c.pksize);
    EXPECT_EQ(errorOf([&] { readAll(f); }), std::string("read error <- ") + c.error);
  }
}

}  // namespace
