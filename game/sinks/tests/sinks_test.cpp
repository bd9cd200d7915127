// The sinks without a window: the software renderer's sampling, colour and blending, the PNG
// reader and writer, and the sound sink's tune-length count when no audio side runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "game/sinks/musicsink.h"
#include "game/tatlas/png.h"
#include "game/sinks/recording.h"
#include "game/sinks/softrender.h"
#include "game/tatlas/tatlas.h"
#include "music/player.h"

namespace {

using namespace brindle;

// Gives each test a fresh transparent black screen and an atlas in which the test picture was just
// added. The atlas is global state, so it is reset both before and after a test; otherwise
// pictures could carry over between tests.
class RendererTest : public ::testing::Test {
protected:
  void SetUp() override {
    detail::atlasResetForTests();
    // A 2 by 2 picture: opaque red, half-transparent green, transparent, opaque white.
    const uint32_t px[4] = {0xFF0000FFu, 0x8000FF00u, 0x00000000u, 0xFFFFFFFFu};
    addAtlasImage("pic", px, 2, 2);
    item = findAtlasItem("pic");
    ASSERT_NE(item, nullptr);
  }
  void TearDown() override { detail::atlasResetForTests(); }
  AtlasItem *item = nullptr;
  SoftwareRenderer screen;
};

TEST_F(RendererTest, BlendedPictureOverBackground) {
  screen.fillRect(0, 0, 4, 4, 0xFFFF0000u);  // blue
  // At (1, 1) the four texels land on (1, 1) to (2, 2), one for each path of the blend: alpha 255
  // replaces, 128 mixes, 0 keeps the screen. The mixed pixel has green (255 * 128 + 127) / 255 =
  // 128, blue (255 * 127 + 127) / 255 = 127 and alpha 191, which is 0xBF7F8000.
  screen.picture(*item, 1, 1, kWhite, Blend::Alpha);
  EXPECT_EQ(screen.pixel(0, 0), 0xFFFF0000u) << "outside the quad";
  EXPECT_EQ(screen.pixel(1, 1), 0xFF0000FFu);
  // Green at alpha 128 over blue, on every channel (alpha too, as the GL blend does).
  EXPECT_EQ(screen.pixel(2, 1), 0xBF7F8000u);
  EXPECT_EQ(screen.pixel(1, 2), 0xFFFF0000u) << "a transparent texel leaves the screen";
  EXPECT_EQ(screen.pixel(2, 2), 0xFFFFFFFFu);
}

TEST_F(RendererTest, OpaqueReplacesAndColourModulates) {
  screen.fillRect(0, 0, 4, 4, 0xFFFF0000u);
  screen.picture(*item, 0, 0, kWhite, Blend::Off);
  EXPECT_EQ(screen.pixel(0, 1), 0x00000000u) << "blending off writes the texel, alpha included";
  // Multiplying by 0x80 in red, green and blue and 0xFF in alpha halves the colours but keeps the
  // texels opaque: white becomes 0xFF808080 and red 0xFF000080.
  screen.picture(*item, 2, 2, 0xFF808080u, Blend::Off);
  EXPECT_EQ(screen.pixel(3, 3), 0xFF808080u);
  EXPECT_EQ(screen.pixel(2, 2), 0xFF000080u);
}

TEST_F(RendererTest, ClipsAtEveryEdge) {
  screen.clear();
  // At (-1, -1) only the white bottom-right texel is visible, at (0, 0); at (319, 199) only the
  // red top-left one is. The other two positions lie wholly outside and must write nothing.
  for (auto [x, y] : {std::pair{-1, -1}, {319, 199}, {-5, 100}, {400, 0}}) screen.picture(*item, x, y, kWhite, Blend::Off);
  // Covers rows -3 to 0 and columns 318 to 327, so only (318, 0) and (319, 0) remain. The check of
  // (318, 1) shows that clipping the top does not push the rectangle down.
  screen.fillRect(318, -3, 10, 4, 0xFF00FF00u);
  EXPECT_EQ(screen.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(screen.pixel(319, 199), 0xFF0000FFu);
  EXPECT_EQ(screen.pixel(319, 0), 0xFF00FF00u);
  EXPECT_EQ(screen.pixel(318, 1), 0u);
  EXPECT_EQ(screen.pixels().size(), 320u * 200u);
}

TEST(Png, WriteAndReadBack) {
  const auto path = std::filesystem::temp_directory_path() / "brindle_sinks_test.png";
  // Unequal sides and distinct channel values make swapped dimensions or channels show up. The
  // pixels with alpha below 255 must come back unchanged while the opaque flag is false.
  const std::vector<uint32_t> px = {0x11223344u, 0x80FFFFFFu, 0x00000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  writePngFile(path.string(), px, 3, 2, false);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PngPicture pic = decodePng(bytes);
  EXPECT_EQ(pic.width, 3);
  EXPECT_EQ(pic.height, 2);
  EXPECT_EQ(pic.pixels, px);

  writePngFile(path.string(), px, 3, 2, true);
  std::ifstream in2(path, std::ios::binary);
  const std::vector<uint8_t> opaque((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
  // Pixel 2 was written as 0, so the opaque flag changes its alpha to 255 and leaves its colour
  // black.
  EXPECT_EQ(decodePng(opaque).pixels[2], 0xFF000000u);
  std::filesystem::remove(path);
}

TEST(Png, DamagedDataThrows) {
  const auto path = std::filesystem::temp_directory_path() / "brindle_sinks_damaged.png";
  const std::vector<uint32_t> px(64, 0xFF123456u);
  writePngFile(path.string(), px, 8, 8, false);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  // Three ways of being too short: no data, less than a PNG signature, and a file cut after 40
  // bytes, past the 8-byte signature and the 25-byte IHDR chunk but before the image data is
  // complete.
  std::vector<std::vector<uint8_t>> damaged = {{}, {1, 2, 3}, {bytes.begin(), bytes.begin() + 40}};
  // A byte of the compressed image data: its chunk's CRC no longer matches.
  const std::string tag = "IDAT";
  const auto idat = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  ASSERT_NE(idat, bytes.end());
  std::vector<uint8_t> flipped = bytes;
  // The four letters of the tag come first, so offset 6 is the third byte of the chunk's data. Its
  // length and type stay intact, leaving the contents as the only damage.
  flipped[static_cast<size_t>(idat - bytes.begin()) + 6] ^= 0xFF;
  damaged.push_back(flipped);
  // The size printed on failure tells which variant did not throw: 0, 3, 40 or the full length.
  for (const auto &d : damaged) EXPECT_THROW(decodePng(d), std::runtime_error) << d.size();
  EXPECT_THROW(writePngFile("/nonexistent-dir/x.png", px, 8, 8, false), std::runtime_error);
}

TEST(Recording, CallsAndTuneEnds) {
  RecordingSoundSink rec;
  rec.playSound(3, 10, 2);
  // Set before playMusic, so the 0 expected below can only come from the reset and not from the
  // initial value.
  rec.finished = 2;
  rec.playMusic("bgm1", true);
  EXPECT_EQ(rec.musicFinished(), 0) << "a new tune has not ended";
  rec.pauseMusic(true);
  rec.stopMusic();
  rec.stopSound();
  // Effects and music share one list, so their order relative to each other is checked too.
  EXPECT_EQ(rec.calls, (std::vector<SoundCall>{soundPlay(3, 10, 2), soundMusic("bgm1", true),
                                               soundKind(SoundCall::Kind::PauseMusic, true),
                                               soundKind(SoundCall::Kind::StopMusic),
                                               soundKind(SoundCall::Kind::StopSound)}));
}

// A tune of 5000 samples lasts three ticks of 2205 samples.
void storeTestTune() {
  // Only the durations matter here, since tuneTicks adds them up. Each test that needs the tune
  // stores it itself and so can run alone.
  music::PSGTune tune(2);
  tune[0].duration = 2500;
  tune[1].duration = 2500;
  music::storeTune("sinktest", tune);
}

TEST(MusicSink, TuneCountsAsEndedAfterItsLengthWithoutAudio) {
  storeTestTune();
  EXPECT_EQ(MusicSoundSink::tuneTicks("sinktest"), 3);
  EXPECT_EQ(MusicSoundSink::tuneTicks("no such tune"), 0);

  MusicSoundSink sink([] { return false; });
  sink.playMusic("sinktest", false);
  std::vector<int> ends;
  for (int i = 0; i < 5; ++i) {
    // Asked before the tick, so the five answers belong to 0, 1, 2, 3 and 3 counted ticks: a tune
    // played once stops counting at its length and keeps answering 1.
    ends.push_back(sink.musicFinished());
    sink.tick();
  }
  EXPECT_EQ(ends, (std::vector<int>{0, 0, 0, 1, 1}));

  // Starting again sets the count back to 0; without that the three ticks from above would add to
  // the loop's total.
  sink.playMusic("sinktest", true);
  sink.pauseMusic(true);
  for (int i = 0; i < 10; ++i) sink.tick();
  EXPECT_EQ(sink.musicFinished(), 0) << "a paused tune holds its place";
  sink.pauseMusic(false);
  // The ten paused ticks were not counted, so 7 ticks of a 3-tick tune give 7 / 3 = 2 whole
  // rounds.
  for (int i = 0; i < 7; ++i) sink.tick();
  EXPECT_EQ(sink.musicFinished(), 2) << "a looping tune counts each end";

  sink.stopMusic();
  for (int i = 0; i < 5; ++i) sink.tick();
  EXPECT_EQ(sink.musicFinished(), 0);
  // An unknown tune has length 0, which tick and musicFinished both treat as nothing playing, so
  // the answer stays 0 however many ticks pass.
  sink.playMusic("no such tune", false);
  for (int i = 0; i < 5; ++i) sink.tick();
  EXPECT_EQ(sink.musicFinished(), 0) << "an unknown tune never ends by itself";
}

TEST(MusicSink, RunningAudioAnswersItself) {
  storeTestTune();
  MusicSoundSink sink([] { return true; });
  sink.playMusic("sinktest", false);
  // Ten ticks are well past the tune's three, so the sink's own count would answer 1; the 0 below
  // shows that the music module was asked instead.
  for (int i = 0; i < 10; ++i) sink.tick();
  EXPECT_EQ(sink.musicFinished(), 0) << "no fill has run, so the music module has seen no end";
}

}  // namespace
