// The score language and its compilation into register frames.
#include "tools/score/diag.h"
#include "tools/score/score.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using score::SourceError;

const char *kHeader = "beat 24\nmeter 4/4\ninstrument p\n  decay 4 10\nend\n";

score::Score parse(const std::string &body) { return score::parseScore(std::string(kHeader) + body, "t.score"); }

// Line of the error the text raises; -1 when it parses.
int errorLine(const std::string &text, std::string *msg = nullptr) {
  try {
    score::parseScore(text, "t.score");
  } catch (const SourceError &e) {
    if (msg) *msg = e.message();
    EXPECT_EQ(e.file(), "t.score");
    // The what() text must carry the same position as the accessors, in the form "t.score:7: ".
    EXPECT_NE(std::string(e.what()).find("t.score:" + std::to_string(e.line()) + ": "), std::string::npos);
    return e.line();
  }
  // Line numbers start at 1, so -1 cannot be mistaken for a reported line.
  return -1;
}

TEST(ScoreErrors, PointAtTheFaultyLine) {
  EXPECT_EQ(errorLine("beat 24\nwibble 3\n"), 2);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p l4\n c d e f |\n c d e |\nend\n"), 9);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @q c4\nend\n"), 7);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n c4\nend\n"), 7);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p [ c4 d4\n e4\nend\n"), 8);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p c4 ]\nend\n"), 7);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p c4\n c7\nend\n"), 8);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p c4 x\nend\n"), 7);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p o9 c4\nend\n"), 7);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p v16 c4\nend\n"), 7);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p o8 b4 > c4\nend\n"), 7);
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p $nothing\nend\n"), 7);
  EXPECT_EQ(errorLine("beat 24\ninstrument p\n  decay x 3\nend\n"), 3);
  EXPECT_EQ(errorLine("beat 24\ninstrument p\n  decay 4 20\nend\n"), 3);
  EXPECT_EQ(errorLine("beat 24\ninstrument p\n  decay 4\nend\n"), 3);
  EXPECT_EQ(errorLine("beat 24\ninstrument p\n  wobble 4\nend\n"), 3);
  // An instrument that never ends is reported where it starts, since the text has no later line to
  // blame.
  EXPECT_EQ(errorLine("beat 24\ninstrument p\n  attack 1\n"), 2);
  EXPECT_EQ(errorLine("tempo fast\n"), 1);
  // With neither beat nor tempo given, the error appears at the channel line, the first place that
  // needs note lengths.
  EXPECT_EQ(errorLine("instrument p\nend\nchannel A\n@p c4\nend\n"), 3);
  EXPECT_EQ(errorLine("beat 24\n"), 1);
}

TEST(ScoreErrors, ChannelsOfDifferentLengthsAreRefusedAtTheSecondOnesEnd) {
  std::string msg;
  EXPECT_EQ(errorLine(std::string(kHeader) + "channel A\n @p c1\nend\nchannel B\n @p c2\nend\n", &msg), 11);
  EXPECT_NE(msg.find("channel B"), std::string::npos);
}

TEST(ScoreErrors, PatternUsingItselfIsRefused) {
  EXPECT_EQ(errorLine(std::string(kHeader) + "pattern x\n c4 $x\nend\nchannel A\n @p $x\nend\n"), 7);
}

TEST(ScoreErrors, BinaryGarbageGivesAnErrorNotACrash) {
  std::string junk = std::string(kHeader) + "channel A\n @p c4 \x01\x02\xff\nend\n";
  EXPECT_EQ(errorLine(junk), 7);
  // The explicit length of 4 is needed, because a plain C string would end at the first NUL and
  // test an empty text.
  EXPECT_GE(errorLine(std::string("\0\0\xff\xfe", 4)), 1);
}

TEST(ScoreTiming, LengthsDotsTiesAndRepeatsLandOnFrames) {
  // At 24 frames a beat, c4 ends at 24, the dotted d8 takes 12 + 6 and ends at 42, and e16 ends at
  // 48. The repeated f g adds four eighths and fills the bar to 96. The tie makes a4^8 last 24 +
  // 12 = 36 frames. Rests use up time but add no note, hence 8 entries over two bars.
  score::Score s = parse("channel A\n @p l8 c4 d8. e16 [f g]2 | a4^8 r8 r2 |\nend\n");
  ASSERT_EQ(s.channels[0].size(), 8u);
  EXPECT_EQ(s.channels[0][0].start, 0);
  EXPECT_EQ(s.channels[0][0].end, 24);
  EXPECT_EQ(s.channels[0][1].end, 24 + 18);
  EXPECT_EQ(s.channels[0][2].end, 48);
  EXPECT_EQ(s.channels[0][7].start, 96);
  EXPECT_EQ(s.channels[0][7].end, 96 + 36);
  EXPECT_EQ(s.lengthFrames, 2 * 96);
}

TEST(ScoreTiming, TempoInBeatsPerMinute) {
  // At 60 frames a second, 150 beats a minute gives 3600 / 150 = 24 frames a beat, so the whole
  // note lasts 96.
  score::Score s = score::parseScore("tempo 150\ninstrument p\nend\nchannel A\n @p c1\nend\n", "t.score");
  EXPECT_EQ(s.lengthFrames, 96);
}

TEST(ScorePitch, NotesOctavesAccidentalsAndTranspose) {
  // In octave 4, a is 69. The > raises c sharp to octave 5, giving 73, the < returns to octave 4
  // for b flat, 70, and k2 lifts middle c from 60 to 62.
  score::Score s = parse("channel A\n @p o4 a4 > c+4 < b-4 k2 c4\nend\n");
  ASSERT_EQ(s.channels[0].size(), 4u);
  EXPECT_EQ(s.channels[0][0].midi, 69);
  EXPECT_EQ(s.channels[0][1].midi, 73);
  EXPECT_EQ(s.channels[0][2].midi, 70);
  EXPECT_EQ(s.channels[0][3].midi, 62);
  EXPECT_EQ(score::tonePeriodForMidi(69), 254); // 1789773 / (16 * 440)
  // Periods are clamped to 1..4095, the range of a 12-bit register without zero. Note 0 would need
  // about 13682, and note 200 less than 1.
  EXPECT_EQ(score::tonePeriodForMidi(0), 4095);
  EXPECT_EQ(score::tonePeriodForMidi(200), 1);
}

TEST(ScorePatterns, ExpandWithTheCallersState) {
  // The pattern names no octave and takes the caller's o4. Its closing < undoes the >, so the
  // second use starts from octave 4 again and k5 turns 60 into 65.
  score::Score s = parse("pattern up\n c8 e8 g8 > c8 <\nend\nchannel A\n @p o4 $up k5 $up\nend\n");
  ASSERT_EQ(s.channels[0].size(), 8u);
  EXPECT_EQ(s.channels[0][0].midi, 60);
  EXPECT_EQ(s.channels[0][3].midi, 72);
  EXPECT_EQ(s.channels[0][4].midi, 65);
}

uint16_t maskOf(const std::vector<score::Frame> &f, size_t i) { return f.at(i).mask; }

TEST(ScoreFrames, FirstFrameWritesEveryRegisterButTheEnvelopeShape) {
  score::Score s = parse("channel A\n @p o4 a1\nend\n");
  std::vector<score::Frame> f = score::compileScore(s);
  ASSERT_EQ(f.size(), 96u);
  // Bit n of the mask stands for register n. 0x1FFF covers 0 to 12 and leaves out 13, the envelope
  // shape, since writing that register restarts the envelope.
  EXPECT_EQ(maskOf(f, 0), 0x1FFF);
  // 735 is one sixtieth of a second in samples at 44100 Hz.
  for (const score::Frame &fr : f) EXPECT_EQ(fr.duration, 735);
  EXPECT_EQ(f[0].regs[0], 254);
  EXPECT_EQ(f[0].regs[1], 0);
  EXPECT_EQ(f[0].regs[7], 0x38); // tones on (silent channels keep theirs), no noise
  // Later frames write only what changes: the level while the decay runs, then nothing.
  EXPECT_EQ(maskOf(f, 1), 1u << 8);
  EXPECT_EQ(maskOf(f, 50), 0u);
}

TEST(ScoreFrames, HardwareEnvelopeRestartsOnlyWhereANoteStarts) {
  // The notes start at frames 0, 24, 48, 60 and 72. The & slurs d8 onto c8, so frame 60 changes
  // pitch without a restart, and the last note uses an instrument with no hardware envelope.
  score::Score s = score::parseScore("beat 24\ninstrument e\n hwenv 9 1000\nend\ninstrument p\nend\n"
                                     "channel A\n @p c4 @e c4 c8&d8 @p c4\nend\n",
                                     "t.score");
  std::vector<score::Frame> f = score::compileScore(s);
  for (size_t i = 0; i < f.size(); ++i) {
    bool restart = f[i].mask & (1u << 13);
    EXPECT_EQ(restart, i == 24 || i == 48) << "frame " << i;
  }
  EXPECT_EQ(f[24].regs[13], 9);
  // Bit 4 of a level register hands the channel's volume to the hardware envelope. The period 1000
  // is split into low byte 232 and high byte 3.
  EXPECT_EQ(f[24].regs[8], 0x10);
  EXPECT_EQ(f[24].regs[11], 1000 & 0xFF);
  EXPECT_EQ(f[24].regs[12], 1000 >> 8);
  EXPECT_EQ(f[80].regs[8] & 0x10, 0);
}

TEST(ScoreFrames, EnvelopeAtTheVeryStartIsPartOfFrameZero) {
  score::Score s = score::parseScore("beat 24\ninstrument e\n hwenv 14 40\nend\nchannel A\n @e c1\nend\n", "t.score");
  std::vector<score::Frame> f = score::compileScore(s);
  // This is 0x1FFF plus bit 13, as a note with a hardware envelope starts on the very first frame.
  EXPECT_EQ(f[0].mask, 0x3FFF);
}

TEST(ScoreFrames, NoiseDrumsSetTheMixerAndNoisePeriod) {
  score::Score s = score::parseScore("beat 24\ninstrument h\n noise 3\n tone off\n decay 3 0\nend\n"
                                     "instrument s\n noise 7\n tonefor 2\nend\n"
                                     "channel C\n @h c4 @s c4\nend\n",
                                     "t.score");
  std::vector<score::Frame> f = score::compileScore(s);
  EXPECT_EQ(f[0].regs[6], 3);
  // A set bit in register 7 switches a source off. For channel C, 0x04 is the tone and 0x20 the
  // noise.
  EXPECT_EQ(f[0].regs[7] & 0x04, 0x04); // tone C off
  EXPECT_EQ(f[0].regs[7] & 0x20, 0);    // noise C on
  EXPECT_EQ(f[24].regs[6], 7);
  EXPECT_EQ(f[24].regs[7] & 0x24, 0);   // tone and noise on
  // tonefor 2 keeps the tone for frames 24 and 25 only. From frame 26 the noise carries on alone.
  EXPECT_EQ(f[26].regs[7] & 0x24, 0x04);
  // A decayed noise-only note is silent, never a held level.
  EXPECT_EQ(f[10].regs[10], 0);
}

TEST(ScoreFrames, MutedChannelsStaySilent) {
  score::Score s = parse("channel A\n @p c1\nend\nchannel B\n @p e1\nend\n");
  score::CompileOptions o;
  o.mute[1] = true;
  std::vector<score::Frame> f = score::compileScore(s, o);
  // Register 9 is channel B's level, and it must be 0 in every frame. The check on register 8
  // shows that channel A still sounds.
  for (const score::Frame &fr : f) EXPECT_EQ(fr.regs[9], 0);
  EXPECT_GT(f[10].regs[8], 0);
}

TEST(ScoreFrames, VolumeShapeAttackDecayRelease) {
  score::Score s = score::parseScore("beat 24\ninstrument p\n attack 3\n decay 3 6\n release 2\nend\n"
                                     "channel A\n @p v15 c1\nend\n",
                                     "t.score");
  std::vector<score::Frame> f = score::compileScore(s);
  // The attack climbs to 15 in three steps, so frame 0 is at 5 and frame 2 at 15. The decay
  // reaches 6 three frames later and holds there. The release takes the note's last two frames, 94
  // and 95, down through 4 and 2, so it does not lengthen the note.
  EXPECT_EQ(f[0].regs[8], 5);
  EXPECT_EQ(f[2].regs[8], 15);
  EXPECT_EQ(f[5].regs[8], 6);
  EXPECT_EQ(f[50].regs[8], 6);
  EXPECT_EQ(f[94].regs[8], 4);
  EXPECT_EQ(f[95].regs[8], 2);
}

TEST(ScoreFile, PsgfLayout) {
  score::Score s = parse("channel A\n @p c2\nend\n");
  std::vector<score::Frame> f = score::compileScore(s);
  std::string img = score::encodePsgf(f);
  // A 9-byte header is followed by 18 bytes a frame: 14 registers, a two-byte mask and a two-byte
  // duration, both low byte first. The half note's 48 frames make 873 bytes.
  ASSERT_EQ(img.size(), 9 + 18 * f.size());
  EXPECT_EQ(img.substr(0, 4), "PSGF");
  EXPECT_EQ(img[4], 0);
  // Comparing a single byte with the frame count works because 48 is below 256.
  EXPECT_EQ(static_cast<uint8_t>(img[5]), f.size());
  EXPECT_EQ(img[6], 0);
  EXPECT_EQ(static_cast<uint8_t>(img[9 + 14]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(img[9 + 15]), 0x1F);
  EXPECT_EQ(static_cast<uint8_t>(img[9 + 16]), 735 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(img[9 + 17]), 735 >> 8);
}

} // namespace
