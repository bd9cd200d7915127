// Reduce (ZIP methods 2 to 5) over streams written here: follower sets, then bytes coded through
// them, expanded by the 144 escape into runs and matches.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "arctest.h"
#include "qz/vfs/arc/zipmethods.h"

namespace {

using namespace qz;
using namespace arctest;

// Writes a reduced stream: the follower sets, then each inner byte, through its predecessor's
// set when it is in it.
class Reducer {
public:
  explicit Reducer(std::map<int, Bytes> sets, std::map<int, unsigned> declared = {}) : sets_(std::move(sets)) {
    for (int b = 255; b >= 0; --b) {
      const Bytes &s = sets_[b];
      bits(declared.count(b) ? declared[b] : static_cast<unsigned>(s.size()), 6);
      for (uint8_t f : s) bits(f, 8);
    }
  }
  Reducer &inner(std::initializer_list<unsigned> bytes) {
    for (unsigned v : bytes) {
      const Bytes &s = sets_[last_];
      size_t i = 0;
      while (i < s.size() && s[i] != v) ++i;
      if (s.empty()) {
        bits(v, 8);
      } else if (i == s.size()) {
        bits(1, 1);
        bits(v, 8);
      } else {
        bits(0, 1);
        unsigned w = 1;  // a set of one still takes an index bit
        while ((1u << w) < s.size()) ++w;
        bits(static_cast<unsigned>(i), w);
      }
      last_ = static_cast<int>(v);
    }
    return *this;
  }
  Reducer &text(const std::string &s) {
    for (unsigned char c : s) inner({c});
    return *this;
  }
  const Bytes &packed() const { return out_; }

private:
  void bits(unsigned v, unsigned w) {
    for (unsigned i = 0; i < w; ++i, ++n_) {
      if (n_ % 8 == 0) out_.push_back(0);
      out_.back() = static_cast<uint8_t>(out_.back() | ((v >> i) & 1) << (n_ % 8));
    }
  }
  std::map<int, Bytes> sets_;
  int last_ = 0;
  Bytes out_;
  unsigned n_ = 0;
};

VFile openReduced(const MemFile &m, uint16_t method, int64_t size) {
  return openZipLegacyMember("reduced", m.file, 0, m.file.size(), size, method, 0);
}

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

// 300 bytes that differ from their neighbours 256 and more bytes away.
const std::string kHistory = [] {
  std::string s;
  for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>('!' + (i * 7) % 90));
  return s;
}();

TEST(Inductor, ExpandsRunsAndMatches) {
  const std::map<int, Bytes> sets = {{0, bytesOf("xyz")}, {'x', bytesOf("y")}, {'y', bytesOf("abcdefghijklmnopq")}};
  struct Case {
    const char *name;
    uint16_t method;
    Reducer r;
    std::string plain;
  } cases[] = {
      {"followers and literals", 2, std::move(Reducer(sets).text("xyqxyz!")), "xyqxyz!"},
      {"escape then 0 is the byte 144", 3, std::move(Reducer(sets).inner({'a', 144, 0, 'b'})), "a\x90" "b"},
      // 0x85: length 5, distance high part 1; with 9: 8 bytes from 266 back.
      {"method 2 match", 2, std::move(Reducer(sets).text(kHistory).inner({144, 0x85, 9})),
       kHistory + kHistory.substr(300 - 266, 8)},
      // 0x1F: length 15 (the mask) takes a length byte, 10: 28 bytes from 256 + 4 + 1 back.
      {"method 5 long match", 5, std::move(Reducer(sets).text(kHistory).inner({144, 0x1F, 10, 4})),
       kHistory + kHistory.substr(300 - 261, 28)},
      // Method 4 (mask 0x1F): 0x41 is distance high part 2 and length 1.
      {"method 4 match", 4, std::move(Reducer(sets).text(kHistory).inner({144, 0x41, 0})),
       kHistory + std::string(4, '\0')},
      {"a run copies the previous byte", 2, std::move(Reducer(sets).text("q").inner({144, 0x02, 0})), "qqqqqq"},
      {"a match before the output's start copies zeros", 3, std::move(Reducer(sets).text("k").inner({144, 0x01, 5})),
       std::string("k") + std::string(4, '\0')},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    MemFile m = memFile(c.r.packed());
    VFile f = openReduced(m, c.method, static_cast<int64_t>(c.plain.size()));
    EXPECT_EQ(readAll(f, 7), bytesOf(c.plain));
    f.seek(1);
    EXPECT_EQ(readAll(f), bytesOf(c.plain.substr(1)));
  }
}

TEST(Inductor, FollowerCountAbove32ReadsThirtyTwo) {
  Bytes many;
  for (int i = 0; i < 32; ++i) many.push_back(static_cast<uint8_t>('A' + i));
  // Byte 0's set comes last; a count of 40 there must not eat the data that follows.
  Reducer r({{0, many}}, {{0, 40}});
  r.inner({'A' + 31, 'z'});
  MemFile m = memFile(r.packed());
  EXPECT_EQ(readAll(openReduced(m, 2, 2)), bytesOf("`z"));
}

TEST(Inductor, MethodsOutsideTwoToFiveTakeTheNearest) {
  Reducer r({});
  // Method 5: 15 + 0 + 3 bytes from 2 back; method 2: 15 + 3 bytes from 1 back, then the byte 1.
  r.text("ab").inner({144, 0x0F, 0, 1});
  MemFile m = memFile(r.packed());
  auto decode = [&](unsigned method, int64_t size) {
    return readAll(makeDecoderVFile("r", UnreduceStream(m.file, method, size, 0, m.file.size())));
  };
  EXPECT_EQ(decode(9, 20), decode(5, 20));
  EXPECT_EQ(decode(9, 20), bytesOf("abababababababababab"));
  EXPECT_EQ(decode(0, 21), decode(2, 21));
  EXPECT_EQ(decode(0, 21), bytesOf("a" + std::string(19, 'b') + "\x01"));
}

TEST(Inductor, MemberOfSizeZeroReadsNothing) {
  MemFile m = memFile(Bytes{});
  EXPECT_TRUE(readAll(openReduced(m, 2, 0)).empty());
}

TEST(Inductor, RefusesPackedDataThatEndsEarly) {
  Reducer r({});
  r.text("stage");
  const Bytes &p = r.packed();
  for (size_t keep : {size_t{0}, size_t{100}, p.size() - 1}) {
    SCOPED_TRACE(keep);
    MemFile m = memFile(Bytes(p.begin(), p.begin() + static_cast<long>(keep)));
    EXPECT_EQ(errorOf([&] { readAll(openReduced(m, 2, 5)); }), keep < 192 ? "unexpected EOF" : "read error <- unexpected EOF");
  }
}

}  // namespace

namespace {

// Every byte of a valid member damaged in turn: decoded, or refused with the decoder's messages.
TEST(Inductor, DamagedBytesDecodeOrFailCleanly) {
  Reducer r({{0, bytesOf("xyz")}, {'x', bytesOf("y")}, {'y', bytesOf("abcdefghijklmnopq")}});
  r.text(kHistory).inner({144, 0x1F, 10, 4, 144, 0, 'x', 'y'});
  const Bytes &p = r.packed();
  const int64_t size = static_cast<int64_t>(kHistory.size()) + 28 + 3;
  for (size_t at = 0; at < p.size(); ++at) {
    Bytes bad = p;
    bad[at] ^= 0xA7;
    MemFile m = memFile(bad);
    for (uint16_t method : {2, 5}) {
      const std::string e = errorOf([&] { readAll(openReduced(m, method, size)); });
      EXPECT_TRUE(e == "(no error)" || e == "unexpected EOF" || e == "read error <- unexpected EOF")
          << "byte " << at << ": " << e;
    }
  }
}

}  // namespace
