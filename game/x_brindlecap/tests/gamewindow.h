#pragma once
// The game's window as the Xvfb tests see it: brindlecap started in the background with
// SDL's silent audio driver, the window's picture read back at the logical screen's size,
// how much of it shows the title picture, keys sent with xdotool, and a bounded wait for a
// picture. Used by the window tests of the program and of the endings.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/tatlas/png.h"
#include "qz/cmdcon/gl/tests/xprocess.h"
#include "qz/cmdcon/gl/tests/xserver.h"

namespace gamewindow {

using namespace std::chrono_literals;
using qztest::capture;
using qztest::kPatience;

// brindlecap in the background with SDL's silent audio driver.
class Game : public qztest::XProcess {
public:
  explicit Game(std::vector<std::string> args, std::vector<std::string> env = {})
      : XProcess(BRINDLECAP_PATH, std::move(args), withDummyAudio(std::move(env))) {}

private:
  static std::vector<std::string> withDummyAudio(std::vector<std::string> env) {
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
  }
};

// The window's whole picture, 960 by 600 RGB words (red in the low byte), row 0 at the top;
// empty when it cannot be read.
inline std::vector<uint32_t> windowPicture(const std::string &win) {
  const std::string ppm = capture("import -window " + win + " -depth 8 ppm:- 2>/dev/null");
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P6" || w != 960 || h != 600 || maxval != 255) return {};
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(rgb.size())) return {};
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < out.size(); ++i) out[i] = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (rgb[3 * i + 2] << 16);
  return out;
}

// The window's picture, read back at the logical screen's 320 by 200 pixels (the centre of
// each 3 by 3 block), as RGB words.
inline std::vector<uint32_t> logicalScreen(const std::string &win) {
  const std::vector<uint32_t> full = windowPicture(win);
  if (full.empty()) return {};
  std::vector<uint32_t> out;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) out.push_back(full[static_cast<size_t>(y * 3 + 1) * 960 + static_cast<size_t>(x * 3 + 1)]);
  return out;
}

inline brindle::PngPicture readPng(const std::string &fileName) {
  std::ifstream in(fileName, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return brindle::decodePng(bytes);
}

// How much of the band between the sparkles and the texts shows the title picture.
inline double titleMatch(const std::vector<uint32_t> &screen) {
  static const brindle::PngPicture title = readPng(TITLE_PNG_PATH);
  if (screen.size() != 320u * 200u) return 0;
  int same = 0, all = 0;
  for (size_t i = 320 * 90; i < 320 * 160; ++i, ++all) same += screen[i] == (title.pixels[i] & 0xFFFFFFu);
  return static_cast<double>(same) / all;
}

inline void xdo(const std::string &args) {
  int st = 0;
  capture("xdotool " + args + " 2>&1", &st);
  EXPECT_EQ(st, 0) << "xdotool " << args;
}

// Waits (bounded) until the screen satisfies `ok`.
template <class F> std::vector<uint32_t> waitScreen(const std::string &win, F ok) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::vector<uint32_t> s;
  while (std::chrono::steady_clock::now() < deadline) {
    s = logicalScreen(win);
    if (ok(s)) return s;
    std::this_thread::sleep_for(100ms);
  }
  return s;
}

// Types a command into the console overlay, opened with `toggleKey` (xdotool's key name), and
// closes it again.
inline void consoleCommand(const std::string &text, const std::string &toggleKey = "alt+grave") {
  xdo("key " + toggleKey);
  std::this_thread::sleep_for(300ms);
  xdo("type --delay 30 '" + text + "'");
  xdo("key Return");
  std::this_thread::sleep_for(200ms);
  xdo("key Escape");
  std::this_thread::sleep_for(200ms);
}

inline bool hudBar(const std::vector<uint32_t> &s) { return s.size() == 64000 && s[196 * 320 + 2] == 0x555555u; }

}  // namespace gamewindow
