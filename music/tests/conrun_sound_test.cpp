// The sound module's console variables as the program's start-up registers them (through conrun).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>


namespace {

std::string runConrun(const std::string &args) {
  std::FILE *p = popen((std::string(CONRUN_PATH) + " " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  pclose(p);
  // The console's copy to standard output ends lines with CR LF.
  std::string lines;
  for (char c : text)
    if (c != '\r') lines += c;
  return lines;
}

TEST(SoundConsole, VariablesThroughConrun) {
  EXPECT_EQ(runConrun("+snd_music"), "snd_music tan\n");
  EXPECT_EQ(runConrun("+snd_sound"), "snd_sound tan\n");
  EXPECT_EQ(runConrun("+snd_music ona +snd_music +snd_sound toggle +snd_sound"), "snd_music ona\nsnd_sound ona\n");
}

}  // namespace
