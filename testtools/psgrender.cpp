// psgrender: renders a PSGF tune, or one entry of a sound-effect bank, through the game's music
// player, effect mixer and fill function into a 44100 Hz stereo 16-bit WAV file.
//
//   psgrender TUNE.psgf OUT.wav             the tune once, from its start to its end
//   psgrender --loop K TUNE.psgf OUT.wav    K passes of the tune played looping
//   psgrender --sample N BANK OUT.wav       bank entry N (from 0), converted as at start-up

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/ayemu.h"
#include "music/formats.h"
#include "music/memsource.h"
#include "music/music.h"
#include "music/player.h"
#include "music/sndbank.h"
#include "qz/startup/startup.h"

using namespace music;  // NOLINT: the module under test

namespace {

MemSource readFile(const char *path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error(std::string("can't open file '") + path + "'");
  MemSource s;
  s.data.assign(std::istreambuf_iterator<char>(f), {});
  return s;
}

void put16(std::vector<uint8_t> &o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

// The RIFF size field (36 header bytes plus the data) is 32 bits wide.
constexpr uint64_t kMaxWavFrames = (0xFFFFFFFFull - 36) / 4;

void writeWav(const char *path, const std::vector<int16_t> &values) {
  if (values.size() / 2 > kMaxWavFrames) throw std::runtime_error("too long for a WAV file");
  const uint32_t dataBytes = static_cast<uint32_t>(values.size() * 2);
  std::vector<uint8_t> o;
  o.reserve(44 + dataBytes);
  o.insert(o.end(), {'R', 'I', 'F', 'F'});
  put32(o, 36 + dataBytes);
  o.insert(o.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(o, 16);
  put16(o, 1);  // PCM
  put16(o, 2);
  put32(o, 44100);
  put32(o, 44100 * 4);
  put16(o, 4);
  put16(o, 16);
  o.insert(o.end(), {'d', 'a', 't', 'a'});
  put32(o, dataBytes);
  for (int16_t v : values) put16(o, static_cast<uint16_t>(v));
  std::FILE *f = std::fopen(path, "wb");
  if (f == nullptr) throw std::runtime_error(std::string("can't create file '") + path + "'");
  const bool ok = std::fwrite(o.data(), 1, o.size(), f) == o.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error(std::string("write error on '") + path + "'");
}

// Plays the tune and keeps one stereo sample per fill until the end counter reaches `passes`;
// the sample of the fill that counted it belongs to what comes after and is dropped.
std::vector<int16_t> renderTune(const char *path, bool loop, int32_t passes) {
  MemSource src = readFile(path);
  PSGTune frames = parsePSGF(src);
  uint64_t total = 0;
  for (const PSGFrameData &f : frames) total += f.duration;
  // Known too long before a single sample is rendered (and held in memory).
  if (total * static_cast<uint64_t>(passes) > kMaxWavFrames) throw std::runtime_error("too long for a WAV file");
  storeTune("psgrender", std::move(frames));
  playMusic("psgrender", loop);
  // A looping tune that stops early (no samples in a pass) never reaches its count.
  const uint64_t cap = (total + 44100) * static_cast<uint64_t>(passes) + 44100;
  std::vector<int16_t> out;
  int16_t buf[2];
  while (out.size() / 2 < cap) {
    fillAudioBuffer(buf);
    if (musicFinished() >= passes) break;
    out.push_back(buf[0]);
    out.push_back(buf[1]);
  }
  return out;
}

std::vector<int16_t> renderSample(const char *path, long index) {
  MemSource src = readFile(path);
  installSoundBank(parseSoundBank(src, [](size_t, size_t, size_t) {}));
  if (index < 0 || static_cast<size_t>(index) >= soundBankSize())
    throw std::runtime_error("no entry " + std::to_string(index) + " in a bank of " + std::to_string(soundBankSize()));
  stopMusic();
  playSound(static_cast<int>(index), 0, 1);
  size_t left = soundBankEntry(static_cast<size_t>(index))->size();
  std::vector<int16_t> out;
  std::vector<int16_t> buf(1024);
  while (left > 0) {
    const size_t n = std::min<size_t>(left, 512);
    fillAudioBuffer(std::span<int16_t>(buf.data(), 2 * n));
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(2 * n));
    left -= n;
  }
  return out;
}

bool parseCount(const char *s, long &v) {
  char *end = nullptr;
  v = std::strtol(s, &end, 10);
  return end != s && *end == '\0';
}

int usage() {
  std::fprintf(stderr,
               "usage: psgrender TUNE.psgf OUT.wav\n"
               "       psgrender --loop K TUNE.psgf OUT.wav\n"
               "       psgrender --sample N BANK OUT.wav\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    qz::startEngine({.shell = false});
    ayInit();
    std::vector<int16_t> out;
    const char *dest = nullptr;
    long n = 0;
    if (argc == 3 && argv[1][0] != '-') {
      out = renderTune(argv[1], false, 1);
      dest = argv[2];
    } else if (argc == 5 && std::strcmp(argv[1], "--loop") == 0) {
      if (!parseCount(argv[2], n) || n < 1 || n > 1000) return usage();
      out = renderTune(argv[3], true, static_cast<int32_t>(n));
      dest = argv[4];
    } else if (argc == 5 && std::strcmp(argv[1], "--sample") == 0) {
      if (!parseCount(argv[2], n)) return usage();
      out = renderSample(argv[3], n);
      dest = argv[4];
    } else {
      return usage();
    }
    writeWav(dest, out);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "psgrender: %s\n", e.what());
    return 1;
  }
}
