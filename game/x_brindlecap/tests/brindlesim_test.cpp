// brindlesim as a separate process: repeatable traces, redraws that change nothing, the
// start of stage 1, the stage warp screen, the title frame, the audio it writes, a console
// loop, its help and its refusal of bad scripts and command lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "game/tatlas/png.h"
#include "testtools/simtrace.h"

namespace {

namespace fs = std::filesystem;

using simtrace::field;
using Result = simtrace::Result;

Result runSim(const std::string &args) { return simtrace::run(args); }

// The process id in the name keeps test processes running side by side apart, and remove_all
// clears what an earlier process with the same id may have left. Each test removes its directory
// itself as its last step.
fs::path tempDir(const std::string &name) {
  fs::path d = fs::temp_directory_path() / ("brindlesim_test_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// The file name is fixed, so a second call for the same directory overwrites the first script; a
// test must finish one run before it writes the next script. The stream is a temporary that closes
// at the end of its statement, so the text is on disk before the path is returned.
std::string writeScript(const fs::path &dir, const std::string &text) {
  const fs::path f = dir / "script.txt";
  std::ofstream(f) << text;
  return f.string();
}

// The lines that start with "tick=".
std::vector<std::string> traceLines(const std::string &out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  // rfind with position 0 can match only at the start of the line, so a console line that merely
  // contains "tick=" further on is not taken for a trace line.
  for (std::string l; std::getline(in, l);)
    if (l.rfind("tick=", 0) == 0) lines.push_back(l);
  return lines;
}

brindle::PngPicture readPng(const fs::path &f) {
  std::ifstream in(f, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return brindle::decodePng(bytes);
}

// Space twice, then moving and firing for a while.
constexpr const char *kPlayScript =
    "5 down Space\n6 up Space\n8 down Space\n9 up Space\n"
    "20 down Ctrl\n30 down Left\n60 up Left\n61 down Right\n90 up Right\n120 up Ctrl\n";

// predictable_spawn 1 fixes the seeds, without which two runs could spawn differently. The entire
// output is compared, console lines included, and the third run adds redraws between ticks to show
// that drawing leaves the game's state alone.
TEST(Brindlesim, SameScriptSameTrace) {
  const fs::path dir = tempDir("same");
  const std::string script = writeScript(dir, kPlayScript);
  const std::string args = "--ticks 400 --trace --script " + script;
  const Result a = runSim(args + " +predictable_spawn 1"), b = runSim(args + " +predictable_spawn 1");
  ASSERT_EQ(a.status, 0) << a.out;
  EXPECT_GE(traceLines(a.out).size(), 400u);
  EXPECT_TRUE(a.out == b.out) << "two runs differ";
  const Result redrawn = runSim(args + " --redraws 3 +predictable_spawn 1");
  EXPECT_TRUE(redrawn.out == a.out) << "extra redraws between ticks changed the run";
  fs::remove_all(dir);
}

// The first Space starts the title's tune and the second cuts it short; stage 1 then begins
// without waiting for another key, so 40 ticks leave at least 20 of play to look at.
TEST(Brindlesim, TwoSpacesStartStageOneAndItScrolls) {
  const fs::path dir = tempDir("start");
  const std::string script = writeScript(dir, "5 down Space\n6 up Space\n8 down Space\n9 up Space\n");
  const Result r = runSim("--ticks 40 --trace --script " + script + " +predictable_spawn 1");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> play;
  for (const std::string &l : traceLines(r.out))
    if (field(l, "phase") == "StagePlaying") play.push_back(l);
  ASSERT_GE(play.size(), 20u) << r.out;
  EXPECT_EQ(field(play.front(), "stage"), "1");
  EXPECT_EQ(field(play.front(), "score"), "0");
  EXPECT_GE(std::stoi(field(play.front(), "scroll")), 1983);
  const int first = std::stoi(field(play[1], "scroll"));
  // The scroll position counts down by one every second tick, so lines two apart must differ by
  // exactly 1, whichever of the two ticks does the moving. The comparison starts at the second
  // play line, which leaves the entry tick out.
  for (size_t i = 1; i + 2 < play.size(); i += 2)
    EXPECT_EQ(std::stoi(field(play[i], "scroll")) - std::stoi(field(play[i + 2], "scroll")), 1) << play[i];
  EXPECT_LT(std::stoi(field(play.back(), "scroll")), first);
  EXPECT_NE(r.out.find("music=start"), std::string::npos);
  EXPECT_NE(r.out.find("music=bgm1"), std::string::npos);
  fs::remove_all(dir);
}

// Two runs that differ only in the stage number give two pictures that may differ only where that
// number is drawn. The first script has been run by the time the second overwrites it.
TEST(Brindlesim, StageWarpOnTheTitleShowsTheStageStart) {
  const fs::path dir = tempDir("warp");
  const fs::path five = dir / "five", three = dir / "three";
  const Result r5 = runSim("--ticks 6 --trace --png " + five.string() + " --script " +
                           writeScript(dir, "3 con stage 5\n"));
  const Result r3 = runSim("--ticks 6 --png " + three.string() + " --script " + writeScript(dir, "3 con stage 3\n"));
  ASSERT_EQ(r5.status, 0) << r5.out;
  ASSERT_EQ(r3.status, 0) << r3.out;
  const std::string last = traceLines(r5.out).back();
  EXPECT_EQ(field(last, "phase"), "StartNextStage");
  EXPECT_EQ(field(last, "stage"), "5");
  EXPECT_EQ(field(last, "score"), "0");
  // "PREPARE FOR STAGE 5" and "... 3" differ in the digit's cell only: 19 bytes centred at row
  // 88, the digit the last of them.
  const brindle::PngPicture a = readPng(five / "tick_000006.png"), b = readPng(three / "tick_000006.png");
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  int differing = 0, textPixels = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const size_t i = static_cast<size_t>(y * 320 + x);
      // 19 characters of 8 pixels are 152 wide, so the text starts at (320 - 152) / 2 = 84 and its
      // last cell at 84 + 18 * 8 = 228, ending before 236.
      const bool inDigit = x >= 228 && x < 236 && y >= 88 && y < 96;
      if (a.pixels[i] != b.pixels[i]) {
        ++differing;
        EXPECT_TRUE(inDigit) << x << "," << y;
      }
      // The mask drops the alpha byte, so an opaque black pixel counts as background and only
      // coloured ones as text.
      textPixels += (a.pixels[i] & 0xFFFFFFu) != 0;
    }
  // Without this check two blank or identical pictures would pass the loop above.
  EXPECT_GT(differing, 0);
  EXPECT_GT(textPixels, 200) << "the screen holds the two lines of text";
  fs::remove_all(dir);
}

TEST(Brindlesim, TitleFrameShowsTheTitlePicture) {
  const fs::path dir = tempDir("title");
  // With --every 2 the second tick is the first one written, and the tick number is padded to six
  // digits in the file name.
  const Result r = runSim("--ticks 2 --png " + dir.string() + " --every 2");
  ASSERT_EQ(r.status, 0) << r.out;
  const brindle::PngPicture frame = readPng(dir / "tick_000002.png");
  const brindle::PngPicture source = readPng(TITLE_PNG_PATH);
  ASSERT_EQ(source.width, 320);
  ASSERT_EQ(source.height, 200);
  // Texts, sparkles and the highlight colours aside, the frame is the picture.
  size_t same = 0;
  // The source pixel gets full alpha before the comparison because the frame is expected to be
  // opaque everywhere.
  for (size_t i = 0; i < frame.pixels.size(); ++i) same += frame.pixels[i] == (source.pixels[i] | 0xFF000000u);
  // Of 64000 pixels more than 57600 must match; the rest is the allowance for what is drawn over
  // the picture.
  EXPECT_GT(same, frame.pixels.size() * 9 / 10);
  fs::remove_all(dir);
}

TEST(Brindlesim, WritesTheAudioItRendered) {
  const fs::path dir = tempDir("wav");
  const fs::path wav = dir / "out.wav";
  // Space is pressed and never released: the press alone starts the tune.
  const Result r = runSim("--ticks 20 --wav " + wav.string() + " --script " + writeScript(dir, "2 down Space\n"));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(fs::exists(wav));
  // A 44-byte header, then 2205 sample frames of 4 bytes for each tick: 44 + 20 * 2205 * 4 =
  // 176444. At 20 ticks a second that is 44100 frames a second.
  EXPECT_EQ(fs::file_size(wav), 44u + 20u * 2205u * 4u);
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  bool sound = false;
  // Starts behind the header, whose bytes are not all zero, and stops at the first sample that is
  // not silence.
  for (size_t i = 44; i + 1 < bytes.size() && !sound; i += 2) sound = bytes[i] != 0 || bytes[i + 1] != 0;
  EXPECT_TRUE(sound) << "the start tune plays";
  fs::remove_all(dir);
}

TEST(Brindlesim, EndsWhenTheGameQuits) {
  const fs::path dir = tempDir("quit");
  const Result r = runSim("--ticks 500 --script " + writeScript(dir, "4 down Escape\n"));
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines = traceLines(r.out);
  ASSERT_EQ(lines.size(), 1u) << "only the last line without --trace";
  // substr(5) skips "tick=", and stoi stops at the first character that is no digit, so the rest
  // of the line does no harm. Escape comes at tick 4, so the run must end soon after it and long
  // before tick 500.
  EXPECT_LT(std::stoi(lines[0].substr(5)), 10);
  fs::remove_all(dir);
}

// A scripted Alt (either one) is held as a modifier, so Alt+` opens the console, which then
// takes the Space meant for the title.
TEST(Brindlesim, ScriptedAltOpensTheConsole) {
  const fs::path dir = tempDir("alt");
  for (const char *alt : {"Alt", "Alt_r"}) {
    // Alt goes down before Grave and up after it, so it is held when Grave arrives.
    const std::string script = std::string("3 down ") + alt + "\n4 down Grave\n5 up Grave\n6 up " + alt +
                               "\n8 down Space\n9 up Space\n";
    const Result r = runSim("--ticks 14 --trace --script " + writeScript(dir, script));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("music=start"), std::string::npos) << alt << ": the console has the keyboard";
  }
  // The counterpart: the same Space at the same tick without Alt starts the tune, so its absence
  // above comes from the console and not from a badly timed key.
  const Result plain = runSim("--ticks 14 --trace --script " + writeScript(dir, "8 down Space\n9 up Space\n"));
  EXPECT_NE(plain.out.find("music=start"), std::string::npos) << "without the console, Space starts the tune";
  fs::remove_all(dir);
}

// A console loop runs its queue again at once, for ever; the frames still come, one pass of
// the loop between each two, and the keys still reach the game (the shell checks the queue
// after each key too, which makes one pass more).
TEST(Brindlesim, ConsoleLoopRunsOnePassPerFrame) {
  const fs::path dir = tempDir("loop");
  const std::string script =
      "3 con alias wloop \"echo loop pass;wait;wloop\"\n4 con wloop\n20 down Space\n21 up Space\n";
  const Result r = runSim("--ticks 40 --trace --no-draw --script " + writeScript(dir, script));
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  std::istringstream in(r.out);
  int tick = 0, passes = 0, startTune = 0;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l == "loop pass") ++passes;
    if (field(l, "music") == "start") startTune = std::stoi(l.substr(5));
    const int t = simtrace::stateTick(l);
    if (t < 0) continue;
    ASSERT_EQ(t, tick + 1) << l;
    if (t > 5) {
      EXPECT_EQ(passes, t == 20 || t == 21 ? 2 : 1) << "loop passes before tick " << t;
    }
    tick = t;
    passes = 0;
  }
  EXPECT_EQ(tick, 40);
  EXPECT_EQ(startTune, 20) << "Space on the title starts the tune";
  fs::remove_all(dir);
}

TEST(Brindlesim, FrameRateAndSeedModeAreFixedAfterTheCommandLine) {
  const fs::path dir = tempDir("fixed");
  // The two variables behave differently: a frame rate given on the command line has no effect, so
  // 20 is printed, while the seed mode can be set there and is closed only to the script's later
  // "con" lines.
  const Result r = runSim("--ticks 4 --script " +
                          writeScript(dir, "2 con predictable_spawn 0\n2 con r_fps 5\n3 con predictable_spawn\n") +
                          " +r_fps 60 +r_fps +predictable_spawn 1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("r_fps 20"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("predictable_spawn tan"), std::string::npos) << "set on the command line, kept after it";
  EXPECT_EQ(r.out.find("predictable_spawn ona"), std::string::npos);
  fs::remove_all(dir);
}

TEST(Brindlesim, RefusesBadScripts) {
  const fs::path dir = tempDir("bad");
  // In order: a tick that is no number, an unknown action, an unknown key, a missing key, a
  // missing command, a word too many, and a tick too large for an integer.
  const char *bad[] = {"x down Space\n", "5 press Space\n", "5 down NoSuchKey\n", "5 down\n", "5 con\n",
                       "5 down Space Space\n", "99999999999999999999999 down Space\n"};
  for (const char *text : bad) {
    const Result r = runSim("--ticks 5 --script " + writeScript(dir, std::string("1 down Up\n") + text));
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_NE(r.out.find("script.txt:2:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tick="), std::string::npos) << "nothing runs";
  }
  fs::remove_all(dir);
}

// The program's steps in order: the command line runs first, then the tunes and the sound bank
// load, and the banks go into the atlas at the window's first show, tiles first (the atlas
// packs pictures in the order they arrive).
TEST(Brindlesim, StartUpStepsInOrder) {
  const Result r = runSim("--ticks 1 +echo 'from the command line'");
  ASSERT_EQ(r.status, 0) << r.out;
  const char *steps[] = {"from the command line", "loading music 'start'", "converted sound #1 ",
                         "loading 'BACK1.SMB'...",  "loading 'BACK2.SMB'...",   "loading 'SPR8X8.SMB'...",
                         "loading 'SPR16X16.SPR'...", "loading 'SPR16X24.SPR'...", "loading 'BULLET.SPR'...",
                         "loading 'SHADOWS.SPR'...", "loading 'SPR8X8.SMB'...",   "loading 'DEVILS.SPR'...",
                         "tick=1 phase=Title"};
  size_t at = 0;
  for (const char *step : steps) {
    // Each search starts just behind the beginning of the previous match, so the steps must follow
    // each other, with other output allowed between them. 'SPR8X8.SMB' is listed twice and needs
    // two separate loads, since the first match can't serve again.
    const size_t found = r.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "'" << step << "' missing or out of order\n" << r.out;
    at = found + 1;
  }
}

// The help texts of the program's own console entries and of the map's cheats, as the
// console shows them for "?".
TEST(Brindlesim, ConsoleEntriesAndTheirHelp) {
  const fs::path dir = tempDir("help");
  const char *entries[][2] = {
      {"predictable_spawn", "should spawn PRNG be initialized with fixed seeds? (default: no)"},
      {"defocus_pause", "autopause the game when window loses focus"},
      {"stage", "set current stage"},
      {"todevil", "teleport to devil"},
      {"sp_gun", "spawn weapon powerup"},
      {"sp_pup", "spawn protection powerup"},
      {"kill_devil", "immediately kill the devil"},
      {"pause", "pause game"},
  };
  std::string args, script;
  // Entries that exist from the start are asked on the command line, the others through the script
  // at tick 2, when the window's first show is over.
  for (const auto &e : entries) {
    // "pause" belongs to the phases, which exist only once the window has shown.
    if (std::string(e[0]) == "pause") script += std::string("2 con ") + e[0] + " ?\n";
    else args += std::string(" +") + e[0] + " '?'";  // quoted: the shell would glob it
  }
  const Result r = runSim("--ticks 3 --script " + writeScript(dir, script) + args);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const auto &e : entries) {
    const std::string line = std::string(e[0]) + " -- " + e[1];
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << e[0] << "\n" << r.out;
    // The character behind the text must be a line end, so a longer help text fails. If the output
    // stopped right there, the index would yield the terminating zero, which fails too.
    EXPECT_NE(std::string("\r\n").find(r.out[at + line.size()]), std::string::npos) << "the whole line: " << e[0];
  }
  fs::remove_all(dir);
}

// Options first, then the game's +commands; anything else is refused before the game starts.
TEST(Brindlesim, RefusesBadCommandLines) {
  struct Case {
    const char *args, *message;
  };
  const Case cases[] = {
      {"--ticks nine", "--ticks wants a number, got 'nine'"},
      {"--ticks -3", "--ticks wants a number"},
      {"--ticks 99999999999999999999999", "--ticks wants a number"},
      {"--redraws 5000", "--redraws wants a number up to 1000"},
      {"--ticks 0", "--ticks must be at least 1"},
      {"--every 0", "--every must be at least 1"},
      {"--ticks", "--ticks needs a value"},
      {"--tics 5", "unknown option '--tics'"},
      {"--ticks 5 stage", "unexpected argument 'stage'"},
      {"+stage 3 --ticks 5", "option '--ticks' after the +commands"},
      {"--no-draw --png /tmp/x", "--png needs drawing"},
      {"--script /nonexistent/script.txt", "can't open script '/nonexistent/script.txt'"},
  };
  for (const Case &c : cases) {
    const Result r = runSim(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.out.find(std::string("brindlesim: ") + c.message), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_TRUE(traceLines(r.out).empty()) << c.args << ": nothing runs";
    // A command line that is not brindlesim's shows how to write one; a bad script does not.
    const bool script = std::string(c.args).rfind("--script", 0) == 0;
    EXPECT_EQ(r.out.find("\nusage: brindlesim "), script ? std::string::npos : r.out.find('\n')) << c.args << "\n" << r.out;
  }
}

// --help prints the usage on standard output and runs nothing: every option, the script's
// verbs and the exit statuses.
TEST(Brindlesim, HelpPrintsTheUsage) {
  const Result r = simtrace::run("--help", false);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("usage: brindlesim ", 0), 0u) << r.out;
  for (const char *word : {"--ticks N", "--script FILE", "--png DIR", "--every K", "--wav FILE", "--redraws K",
                           "--trace", "--no-draw", "--check", "--help", "TICK down KEY", "TICK up KEY",
                           "TICK con TEXT", "Exit status: 0", " 1 for a bad", " 3 when --check"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
  EXPECT_TRUE(traceLines(r.out).empty()) << "nothing runs";
  // After the +commands it would be the game's argument: refused like every option there.
  const Result late = runSim("+echo --help");
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.out.find("brindlesim: option '--help' after the +commands"), std::string::npos) << late.out;
}

}  // namespace
