// The PSGF and bank loaders over the file system, their console lines, and the sound module's
// console variables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "music/formats.h"
#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "qz/cmdcon/cmdcon.h"
#include "qz/startup/startup.h"
#include "qz/vfs/vfs.h"

using namespace music;  // NOLINT: the module under test

namespace {

// Builds a 9-byte header (signature, version, 32-bit count with the low byte first) and 18 bytes
// per frame: 14 registers, a 16-bit mask and a 16-bit duration. The count written and the number
// of frames present are separate arguments, so a test can make them disagree.
std::vector<uint8_t> psgfBytes(uint8_t version, uint32_t count, size_t framesPresent) {
  std::vector<uint8_t> b = {'P', 'S', 'G', 'F', version};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(count >> (8 * i)));
  for (size_t f = 0; f < framesPresent; ++f) {
    // The value tells both frame and register: register 13 of frame 1 holds 1 * 16 + 13 = 29.
    for (uint8_t r = 0; r < 14; ++r) b.push_back(static_cast<uint8_t>(f * 16 + r));
    b.push_back(0x03);
    b.push_back(0xC0 | static_cast<uint8_t>(f));  // bits 14 and 15 set: ignored by the player
    b.push_back(0xDB);
    b.push_back(0x02);  // 731 samples
  }
  return b;
}

PSGTune load(const std::vector<uint8_t> &b) { return loadPSGF(qz::makeMemoryVFile(b, "test.psgf")); }

// Lines of the console buffer, oldest first.
std::vector<std::string> consoleLines() {
  // Held until the walk ends, because the range reads the live console buffer; the strings
  // returned are copies.
  qz::ConsoleLockGuard lock;
  std::vector<std::string> lines;
  for (auto r = qz::conOutputLines(); !r.empty(); r.popFront()) lines.insert(lines.begin(), r.front().toString());
  return lines;
}
// Compares whole lines, so a wrong size or number inside a message counts as no match.
bool consoleHas(const std::string &line) {
  for (const auto &l : consoleLines())
    if (l == line) return true;
  return false;
}

struct Loaders : ::testing::Test {
  // Runs once per suite rather than per test. InTempDir inherits it, so its tests find the engine
  // started as well.
  static void SetUpTestSuite() {
    qz::startEngine({.shell = false});
  }
};

TEST_F(Loaders, ReadsFramesAsStored) {
  // Trailing bytes after the last frame are not read.
  auto b = psgfBytes(0, 2, 3);
  // The header says 2 frames while 3 are present, so a size of 2 shows that the count decides and
  // not the file's length.
  PSGTune t = load(b);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].regs[0], 16);
  EXPECT_EQ(t[1].regs[13], 29);
  // The mask is stored raw: the low byte 0x03 and the high byte 0xC0 | 1 give 0xC103, with the two
  // unused bits left in.
  EXPECT_EQ(t[1].mask, 0xC103);
  EXPECT_EQ(t[0].duration, 731);
  // 32767 is the largest count accepted; 32768 is among the fatal cases below.
  EXPECT_EQ(load(psgfBytes(0, 32767, 32767)).size(), 32767u);
}

// Three places to run out of data: in the third of three promised frames, inside the signature,
// and inside the count, where 7 of the 9 header bytes exist. Each is an exception the caller can
// catch, unlike the malformed headers below.
TEST_F(Loaders, ShortTuneFileIsAReadError) {
  EXPECT_THROW(load(psgfBytes(0, 3, 2)), qz::VFSException);
  EXPECT_THROW(load({'P', 'S', 'G'}), qz::VFSException);
  EXPECT_THROW(load({'P', 'S', 'G', 'F', 0, 1, 0}), qz::VFSException);
}

TEST_F(Loaders, MalformedTunesAreFatal) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char *message;
  } cases[] = {
      {psgfBytes(0, 0, 0), "invalid number of frames"},  // exactly 9 bytes
      {psgfBytes(0, 32768, 1), "invalid number of frames"},
      {psgfBytes(0, 0xFFFFFFFF, 1), "invalid number of frames"},
      {psgfBytes(1, 1, 1), "invalid version"},
      {{'P', 'S', 'G', 'f', 0, 1, 0, 0, 0}, "invalid signature"},
  };
  // The load runs in a child process that must die with the message on its standard error. An
  // exception would not pass, so the two oversized counts, with a single frame present, also show
  // that the count is checked before the frames run out.
  for (const Case &c : cases) EXPECT_DEATH(load(c.bytes), c.message);
}

struct InTempDir : Loaders {
  std::filesystem::path old, dir;
  void SetUp() override {
    old = std::filesystem::current_path();
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    dir = std::filesystem::temp_directory_path() / ("brindlecap_music_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "mus");
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    // Leave the directory first, so that the process is not left standing in one that has been
    // removed.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  static void write(const std::filesystem::path &p, const std::vector<uint8_t> &b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};

TEST_F(InTempDir, LoadMusicByNameReplacesAndLogs) {
  write(dir / "mus" / "zz.psgf", psgfBytes(0, 5, 5));
  loadMusic("zz");
  EXPECT_TRUE(consoleHas("loading music 'zz'..."));
  ASSERT_NE(findTune("zz"), nullptr);
  EXPECT_EQ(findTune("zz")->size(), 5u);
  // Taken before the reload, to check below that replacing a tune does not alter the old one in
  // place.
  const PSGTune *first = findTune("zz");
  write(dir / "mus" / "zz.psgf", psgfBytes(0, 7, 7));
  loadMusic("zz");
  EXPECT_EQ(findTune("zz")->size(), 7u);
  EXPECT_EQ(first->size(), 5u);  // the replaced tune is still intact for a player holding it
  EXPECT_THROW(loadMusic("missing"), qz::VFSException);
}

// A bank: 9 header bytes, the directory, then the recordings back to back.
std::vector<uint8_t> bankBytes(const std::vector<std::vector<int8_t>> &recs, size_t cut = 0) {
  std::vector<uint8_t> b(9, 'h');
  // The first recording starts right after the directory, at 9 + 6 * 3 = 27 for three recordings.
  // The loader has no separate entry count and works it out from this offset.
  uint32_t ofs = static_cast<uint32_t>(9 + 6 * recs.size());
  for (const auto &r : recs) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(ofs >> (8 * i)));
    // The length field has 16 bits, so a recording must stay below 65536 samples.
    b.push_back(static_cast<uint8_t>(r.size()));
    b.push_back(static_cast<uint8_t>(r.size() >> 8));
    ofs += static_cast<uint32_t>(r.size());
  }
  for (const auto &r : recs)
    for (int8_t v : r) b.push_back(static_cast<uint8_t>(v));
  // Cuts from the end only, so the directory stays whole and promises more data than there is.
  b.resize(b.size() - cut);
  return b;
}

// A fixed seed makes the same recording on every run. The top byte is used because the low bits of
// such a generator repeat after short periods.
std::vector<int8_t> noiseRec(size_t n) {
  std::vector<int8_t> r(n);
  uint32_t s = 7;
  for (auto &v : r) {
    s = s * 1103515245u + 12345u;
    v = static_cast<int8_t>(s >> 24);
  }
  return r;
}

TEST_F(Loaders, BankConvertsEveryEntryAndLogs) {
  auto b = bankBytes({noiseRec(610), noiseRec(1220), noiseRec(61)});
  loadSoundBank(qz::makeMemoryVFile(b, "bank"));
  ASSERT_EQ(soundBankSize(), 3u);
  const size_t rates[] = {610, 1220, 61};
  for (size_t i = 0; i < 3; ++i) {
    // Conversion goes from 6100 to 44100 samples a second: 610 becomes 4410, 1220 becomes 8820 and
    // 61 becomes 441, all without a remainder.
    const size_t full = rates[i] * 44100 / 6100;
    const size_t got = soundBankEntry(i)->size();
    // Shorter than the full ratio by the filter's undrained half, a couple of hundred samples.
    EXPECT_LT(got, full) << i;
    // The slack is added to `got` rather than taken from `full`, so the unsigned values cannot
    // wrap below zero.
    EXPECT_GT(got + 300, full) << i;
    EXPECT_TRUE(consoleHas("converted sound #" + std::to_string(i + 1) + " of 3 (" + std::to_string(got) + ")"));
  }
}

TEST_F(Loaders, BankDirectoryEndsAtTheFirstRecording) {
  // A first offset of 15 leaves room for one entry only, whatever follows.
  std::vector<uint8_t> b(9, 0);
  // One entry, offset 15 and length 4, then its four samples at byte 15. The count follows as (15
  // - 9) / 6 = 1.
  b.insert(b.end(), {15, 0, 0, 0, 4, 0, 1, 2, 3, 4});
  loadSoundBank(qz::makeMemoryVFile(b, "bank"));
  EXPECT_EQ(soundBankSize(), 1u);
}

TEST_F(Loaders, DamagedBanksAreReadErrors) {
  // The second recording keeps 90 of its 100 bytes.
  auto cut = bankBytes({noiseRec(100), noiseRec(100)}, 10);
  EXPECT_THROW(loadSoundBank(qz::makeMemoryVFile(cut, "bank")), qz::VFSException);
  // A directory that claims to run far past the end of the file.
  std::vector<uint8_t> huge(9, 0);
  // An offset of 0x7FFFFFFF implies some 358 million entries in a file of 15 bytes; it must end in
  // a read error.
  huge.insert(huge.end(), {0xFF, 0xFF, 0xFF, 0x7F, 4, 0});
  EXPECT_THROW(loadSoundBank(qz::makeMemoryVFile(huge, "bank")), qz::VFSException);
  // Too short even for the 9 header bytes.
  std::vector<uint8_t> tiny(5, 0);
  EXPECT_THROW(loadSoundBank(qz::makeMemoryVFile(tiny, "bank")), qz::VFSException);
}

// The temporary directory holds nothing but an empty `mus`, so the bank cannot be opened and the
// exception must reach the caller.
TEST_F(InTempDir, MissingBankFileRaises) { EXPECT_THROW(loadSounds(), qz::VFSException); }

TEST_F(Loaders, ConsoleVariables) {
  ASSERT_NE(qz::conFindVar("snd_music"), nullptr);
  ASSERT_NE(qz::conFindVar("snd_sound"), nullptr);
  EXPECT_EQ(qz::conFindVar("snd_music")->help, "on/off music");
  EXPECT_EQ(qz::conFindVar("snd_sound")->help, "on/off sound");
  EXPECT_TRUE(xoptMusicOn);
  // The commands act directly on the flags the player reads: `toggle` flips one, `ona` clears it
  // and `tan` sets it.
  qz::conExecuteCommand("snd_music toggle");
  EXPECT_FALSE(xoptMusicOn);
  qz::conExecuteCommand("snd_sound ona");
  EXPECT_FALSE(xoptSoundOn);
  // Both flags are global, so they are set again here for whatever test runs next in the process.
  qz::conExecuteCommand("snd_music tan");
  qz::conExecuteCommand("snd_sound tan");
  EXPECT_TRUE(xoptMusicOn);
  EXPECT_TRUE(xoptSoundOn);
}

}  // namespace
