// psgrender end to end: the WAV files it writes, checked with sox where it is installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

struct Psgrender : ::testing::Test {
  fs::path dir;
  std::string tool;
  void SetUp() override {
    tool = PSGRENDER_PATH;
    // A skip here leaves `dir` empty and the test body does not run, but TearDown still does; that
    // is why it checks `dir` before removing anything.
    if (!fs::exists(tool)) GTEST_SKIP() << "psgrender not built";
    dir = fs::temp_directory_path() / ("brindlecap_psgrender_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Runs a command; returns its exit status and puts its output (both streams) in `out`.
  static int run(const std::string &cmd, std::string *out = nullptr) {
    // popen captures standard output only, so standard error is joined to it; the failure tests
    // look for their messages in the combined text.
    std::FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The pipe has been read to its end by now, so the command cannot be stuck writing to a full
    // pipe while pclose waits for it.
    int st = pclose(p);
    if (out) *out = text;
    // -1 stands for a failed popen or a shell that did not exit normally. It cannot be mistaken
    // for the statuses 0, 1 and 2 the tests expect.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  static void write(const fs::path &p, const std::vector<uint8_t> &b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Without sox the shell itself returns a nonzero status, so this is false and not an error.
  static bool haveSox() { return run("sox --version") == 0; }
};

// A tune of `frames` frames of 735 samples, channel A at 1789773 / (16 * period) Hz.
std::vector<uint8_t> toneFile(unsigned period, uint32_t frames) {
  std::vector<uint8_t> b = {'P', 'S', 'G', 'F', 0};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(frames >> (8 * i)));
  for (uint32_t f = 0; f < frames; ++f) {
    uint8_t regs[14] = {};
    uint16_t mask = 0;
    // Only the first frame writes registers. The later ones have an empty mask, so the chip keeps
    // its settings and the tone runs on unbroken.
    if (f == 0) {
      regs[0] = static_cast<uint8_t>(period);
      regs[1] = static_cast<uint8_t>(period >> 8);
      // Bit 0 clear lets channel A's tone through; the other five tone and noise bits are set,
      // which turns those sources off.
      regs[7] = 0x3E;
      regs[8] = 15;
      // One bit per register written: 0, 1, 7 and 8 give 0x0183.
      mask = 0x0183;
    }
    b.insert(b.end(), regs, regs + 14);
    b.push_back(static_cast<uint8_t>(mask));
    b.push_back(static_cast<uint8_t>(mask >> 8));
    // The duration, low byte first: 0x02DF is 735 samples.
    b.push_back(0xDF);
    b.push_back(0x02);
  }
  return b;
}

// The WAV header's fields, read directly.
struct WavInfo {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0, dataBytes = 0;
  size_t fileSize = 0;
};
WavInfo readWav(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
  WavInfo w;
  w.fileSize = b.size();
  // A file too short for the header leaves the fields at zero, so the caller's checks fail instead
  // of the reads running past the end.
  if (b.size() < 44) return w;
  // WAV fields are stored low byte first. The fixed offsets hold for the plain 44-byte header,
  // with the data size at byte 40.
  auto u16 = [&b](size_t o) { return static_cast<uint16_t>(b[o] | (b[o + 1] << 8)); };
  auto u32 = [&](size_t o) { return static_cast<uint32_t>(u16(o) | (u16(o + 2) << 16)); };
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.bits = u16(34);
  w.dataBytes = u32(40);
  return w;
}

TEST_F(Psgrender, TuneOnceAndLooped) {
  write(dir / "tone.psgf", toneFile(254, 60));
  ASSERT_EQ(run(tool + " " + (dir / "tone.psgf").string() + " " + (dir / "once.wav").string()), 0);
  ASSERT_EQ(run(tool + " --loop 3 " + (dir / "tone.psgf").string() + " " + (dir / "three.wav").string()), 0);
  WavInfo once = readWav(dir / "once.wav"), three = readWav(dir / "three.wav");
  // Format 1 is uncompressed PCM.
  EXPECT_EQ(once.format, 1);
  EXPECT_EQ(once.channels, 2);
  EXPECT_EQ(once.rate, 44100u);
  EXPECT_EQ(once.bits, 16);
  // Nothing but the header and the samples: no further chunks and no missing tail.
  EXPECT_EQ(once.fileSize, 44u + once.dataBytes);
  // 60 frames of 735 samples, each run up to 16 chip clocks (0.39 samples) long.
  const uint32_t frames = once.dataBytes / 4;
  // A stereo frame takes 4 bytes. The bounds are 44100 and 44124 frames, as 60 times 0.39 is just
  // under 24.
  EXPECT_GE(frames, 60u * 735);
  EXPECT_LE(frames, 60u * 735 + 24);
  EXPECT_NEAR(static_cast<double>(three.dataBytes / 4), 3.0 * frames, 3.0);

  // The checks above need no outside tool; only the ones below are lost without sox.
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  std::string out;
  const struct {
    const char *opt, *want;
  } fields[] = {{"-c", "2\n"}, {"-r", "44100\n"}, {"-b", "16\n"}, {"-e", "Signed Integer PCM\n"}};
  for (const auto &f : fields) {
    ASSERT_EQ(run(std::string("soxi ") + f.opt + " " + (dir / "once.wav").string(), &out), 0);
    EXPECT_EQ(out, f.want) << f.opt;
  }
  // sox's spectrum: the strongest bin sits on the tone, within a few bins.
  ASSERT_EQ(run("sox " + (dir / "three.wav").string() + " -n remix 1 trim 0.1 stat -freq", &out), 0);
  double bestFreq = 0, bestPow = -1;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    double fq, pw;
    // The output also holds lines of text statistics. Requiring two numbers keeps just the
    // frequency and power pairs, and starting from -1 lets even a power of 0 be taken.
    if (std::sscanf(line.c_str(), "%lf %lf", &fq, &pw) == 2 && pw > bestPow) {
      bestPow = pw;
      bestFreq = fq;
    }
  }
  // 1789773 / (16 * 254) is 440.4 Hz, and the tolerance is the width of one bin of a 4096-point
  // transform, about 10.8 Hz.
  EXPECT_NEAR(bestFreq, 440.4, 44100.0 / 4096);
  // Left and right are the same signal: their difference is silent.
  ASSERT_EQ(run("sox " + (dir / "once.wav").string() + " -n remix 1,2v-1 stat", &out), 0);
  EXPECT_NE(out.find("Maximum amplitude:     0.000000"), std::string::npos) << out;
}

TEST_F(Psgrender, BankEntry) {
  // Two recordings: silence, then a 1000 Hz square of 610 samples (0.1 s) at 6100 Hz.
  std::vector<uint8_t> b(9, 0);
  const uint32_t lens[] = {100, 610};
  // Two directory entries of 6 bytes follow the 9 header bytes, so the recordings start at 21 and
  // 121.
  uint32_t ofs = 9 + 12;
  for (uint32_t len : lens) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(ofs >> (8 * i)));
    b.push_back(static_cast<uint8_t>(len));
    b.push_back(static_cast<uint8_t>(len >> 8));
    ofs += len;
  }
  b.insert(b.end(), 100, 0);
  // Three samples low, then three high: a period of 6 samples, about 1017 Hz at this rate.
  for (int i = 0; i < 610; ++i) b.push_back(static_cast<uint8_t>(static_cast<int8_t>((i / 3) % 2 ? 64 : -64)));
  write(dir / "BANK.SND", b);
  // Entries count from 0, so 1 picks the square wave. Taking the silent first entry by mistake
  // would show as an RMS of 0 below.
  ASSERT_EQ(run(tool + " --sample 1 " + (dir / "BANK.SND").string() + " " + (dir / "fx.wav").string()), 0);
  WavInfo w = readWav(dir / "fx.wav");
  EXPECT_EQ(w.channels, 2);
  const uint32_t frames = w.dataBytes / 4;
  // The full length would be 610 * 44100 / 6100 = 4410 frames; the converted sound falls short of
  // it by fewer than 300.
  EXPECT_LT(frames, 610u * 44100 / 6100);
  EXPECT_GT(frames, 610u * 44100 / 6100 - 300);
  std::string out;
  EXPECT_EQ(run(tool + " --sample 2 " + (dir / "BANK.SND").string() + " " + (dir / "no.wav").string(), &out), 1);
  EXPECT_NE(out.find("no entry 2 in a bank of 2"), std::string::npos) << out;
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  ASSERT_EQ(run("sox " + (dir / "fx.wav").string() + " -n remix 1 trim 0.01 0.06 stat", &out), 0);
  double rms = 0;
  auto at = out.find("RMS     amplitude:");
  ASSERT_NE(at, std::string::npos) << out;
  // 18 is the length of the label searched for, so the scan starts at the number after it.
  std::sscanf(out.c_str() + at + 18, "%lf", &rms);
  // The RMS of a square wave equals its amplitude, here 0.5. The tolerance leaves room for what
  // the resampling filter does to the edges.
  EXPECT_NEAR(rms, 0.5, 0.05);  // a square of +-64/128
}

TEST_F(Psgrender, Failures) {
  std::string out;
  EXPECT_EQ(run(tool, &out), 2);
  EXPECT_NE(out.find("usage: psgrender"), std::string::npos);
  // The two files do not exist, yet the status is 2 for a bad command line and not 1 for a file
  // that cannot be used.
  EXPECT_EQ(run(tool + " --loop 0 a b", &out), 2);
  EXPECT_EQ(run(tool + " " + (dir / "missing.psgf").string() + " " + (dir / "x.wav").string(), &out), 1);
  EXPECT_NE(out.find("can't open file"), std::string::npos) << out;
  write(dir / "bad.psgf", {'P', 'S', 'G', 'X', 0, 1, 0, 0, 0});
  EXPECT_EQ(run(tool + " " + (dir / "bad.psgf").string() + " " + (dir / "x.wav").string(), &out), 1);
  EXPECT_NE(out.find("invalid signature"), std::string::npos) << out;
  auto cut = toneFile(100, 5);
  // The last of the five 18-byte frames keeps 11 bytes, so the header passes and the failure comes
  // while reading frames.
  cut.resize(cut.size() - 7);
  write(dir / "cut.psgf", cut);
  EXPECT_EQ(run(tool + " " + (dir / "cut.psgf").string() + " " + (dir / "x.wav").string(), &out), 1);
  EXPECT_NE(out.find("read error"), std::string::npos) << out;
  // The three failed runs above share this output name, so one check shows that none of them left
  // a file behind.
  EXPECT_FALSE(fs::exists(dir / "x.wav"));
}

TEST_F(Psgrender, LongerThanAWavFileHolds) {
  // 32767 frames of 65535 samples (13.5 hours), and 1000 passes of a 100-second tune: both are
  // beyond the 32-bit sizes of a WAV header and fail before rendering.
  auto frames = [](uint32_t count, uint16_t duration) {
    std::vector<uint8_t> b = {'P', 'S', 'G', 'F', 0};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(count >> (8 * i)));
    for (uint32_t f = 0; f < count; ++f) {
      // The 14 registers and the mask, all zero: these frames write nothing to the chip and only
      // take up time.
      b.insert(b.end(), 16, 0);
      b.push_back(static_cast<uint8_t>(duration));
      b.push_back(static_cast<uint8_t>(duration >> 8));
    }
    return b;
  };
  // 32767 * 65535 frames of 4 bytes are about 8.6 billion bytes, twice what a 32-bit size can
  // express.
  write(dir / "huge.psgf", frames(32767, 65535));
  // One pass is 17.64 million bytes and would fit; only the 1000 passes push it past the limit, so
  // the loop count must enter the check.
  write(dir / "long.psgf", frames(100, 44100));
  const std::string cases[] = {(dir / "huge.psgf").string(), "--loop 1000 " + (dir / "long.psgf").string()};
  for (const std::string &args : cases) {
    std::string out;
    EXPECT_EQ(run(tool + " " + args + " " + (dir / "x.wav").string(), &out), 1) << args;
    EXPECT_NE(out.find("too long for a WAV file"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "x.wav")) << args;
  }
}

}  // namespace
