// Malformed sources of every kind end in a SourceError with a place, never in anything else.
#include <gtest/gtest.h>

#include <random>

#include "tools/picsrc.h"
#include "tools/textsrc.h"

using namespace datac;

namespace {

// Variants of a valid source: lines dropped, doubled or cut, bytes replaced.
std::vector<std::string> mutations(const std::string& valid, unsigned seed, int count) {
  // The fixed seed gives the same variants on each run, since the standard fixes the numbers
  // mt19937 yields. Plain % keeps that, where a library distribution may differ between platforms.
  std::mt19937 rng(seed);
  const std::vector<std::string_view> lines = splitLines(valid);
  std::vector<std::string> out;
  const char junk[] = " \t#=.0123456789abcdefxyzABCDEFG-_\r\x01\xff";
  for (int k = 0; k < count; ++k) {
    std::string s;
    const int kind = static_cast<int>(rng() % 4);
    // The source must have at least one line, or this divides by zero.
    const size_t at = rng() % lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string l(lines[i]);
      if (i == at) {
        if (kind == 0) continue;
        // The line is added here and once more after the ifs, which doubles it.
        if (kind == 1) s += l + "\n";
        if (kind == 2) l = l.substr(0, rng() % (l.size() + 1));
        // The - 1 leaves out the array's closing NUL. The byte drawn may equal the old one, so a
        // variant can stay unchanged.
        if (kind == 3 && !l.empty()) l[rng() % l.size()] = junk[rng() % (sizeof junk - 1)];
      }
      s += l + "\n";
    }
    // About one variant in five is also cut at a random byte, so it may stop in mid-line without a
    // newline, or be empty.
    if (rng() % 5 == 0) s.resize(rng() % (s.size() + 1));
    out.push_back(std::move(s));
  }
  return out;
}

template <typename F>
void onlySourceErrors(const std::string& valid, F compile) {
  for (const std::string& s : mutations(valid, 7, 400)) {
    try {
      // A variant that compiles passes as well. An exception of another type is not caught here,
      // so it leaves the function and fails the test.
      compile(s);
    } catch (const SourceError& e) {
      const std::string msg = e.what();
      // rfind from position 0 can match only at the start, so this asks for the prefix. The
      // compile callback must therefore use "src.txt" as its file name.
      EXPECT_EQ(msg.rfind("src.txt:", 0), 0u) << msg;
    }
  }
}

std::string stagesSource() {
  std::string s = "key . 04 floor\nkey W 24 wall\n# comment\n";
  for (int st = 1; st <= 8; ++st) {
    s += "= " + std::to_string(st) + " stage\n";
    for (int r = 0; r < 136; ++r) s += r < 2 ? "WWWWWWWWWWWWWWWWWWWW\n" : "....................\n";
  }
  return s;
}

}  // namespace

TEST(Robustness, PictureSources) {
  const std::string valid = "# pictures\n= 0 a\n0123abcd\n.ABCDEF.\n\n= 3 b\n........\n.......f\n";
  onlySourceErrors(valid, [](const std::string& s) {
    // A new bank for each variant keeps what an earlier variant filled in from affecting the next.
    Bank b = emptyBank(Geometry{8, 2, 4, true});
    parsePictureSource("src.txt", s, b);
  });
  onlySourceErrors(valid, [](const std::string& s) {
    Bank b = emptyBank(Geometry{8, 2, 4, false});
    parsePictureSource("src.txt", s, b);
  });
}

TEST(Robustness, StageMaps) {
  onlySourceErrors(stagesSource(), [](const std::string& s) { compileStages("src.txt", s); });
}

TEST(Robustness, SpawnLists) {
  std::string valid = "# lists\n";
  for (int st = 1; st <= 8; ++st) valid += "= " + std::to_string(st) + " stage\nsphere 3 60\nghost 1 70000\n17 2 5 # c\n";
  onlySourceErrors(valid, [](const std::string& s) { compileMonsters("src.txt", s); });
}

TEST(Robustness, TitlePicture) {
  std::string valid = "colour x 255 255 170 one\n  # indented comment\ncolour y 170 255 255 two\n= 0 t\n";
  std::string row0(320, '0');
  // Row 0 must hold exactly two colours besides the background, so both extra characters go there.
  row0[3] = 'x';
  row0[300] = 'y';
  valid += row0 + "\n";
  for (int y = 1; y < 200; ++y) valid += std::string(320, 'a') + "\n";
  onlySourceErrors(valid, [](const std::string& s) { compileTitle("src.txt", s); });
}

TEST(Robustness, PlaceholderAudio) {
  const std::string valid =
      "tune bgm1 2 C4 - A4\ntune bgm2 1 C4\ntune ending 1 C4\ntune gameover 1 C4\ntune miss 1 C4\n"
      "tune powerup 1 C#4\ntune start 1 Bb3\nsounds 35\n";
  onlySourceErrors(valid, [](const std::string& s) { compilePlaceholderAudio("src.txt", s); });
}
