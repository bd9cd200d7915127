// The engine's start-up in one process: what each call starts, where the game's hooks run, and
// that a later call adds only the parts it asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qz/cmdcon/cmdcon.h"
#include "qz/startup/startup.h"
#include "qz/vfs/vfs.h"

namespace {

// A GRP archive holding "a.txt" = "hi".
std::vector<uint8_t> grpWithOneMember() {
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (char c : std::string("KenSilverman")) out.push_back(static_cast<uint8_t>(c));
  put32(1);
  std::string name = "a.txt";
  name.resize(12, '\0');
  out.insert(out.end(), name.begin(), name.end());
  put32(2);
  out.push_back('h');
  out.push_back('i');
  return out;
}

bool registered(const char *var) {
  qz::ConsoleLockGuard lock;
  return qz::conFindVar(var) != nullptr;
}

bool mountsGrp(const std::vector<uint8_t> &bytes) {
  try {
    qz::vfsMountArchive(qz::makeMemoryVFile(std::span<const uint8_t>(bytes), "test.grp"), "test.grp", "");
    return true;
  } catch (const qz::VFSException &) {
    return false;
  }
}

struct Seen {
  bool console = false, shell = false, sound = false;
};
Seen look() { return {registered("con_bufsize"), registered("r_fps"), registered("snd_music")}; }

TEST(StartEngine, StartsThePartsAskedForWithTheGameHooksAroundSound) {
  const std::vector<uint8_t> grp = grpWithOneMember();
  std::vector<std::string> order;

  // Only the ZIP format, no shell, no sound: the hooks still run, after the console.
  Seen before, after;
  auto recordBefore = [&] {
    before = look();
    order.push_back("before");
  };
  auto recordAfter = [&] {
    after = look();
    order.push_back("after");
  };
  qz::startEngine({.grp = false,
                   .wad = false,
                   .pak = false,
                   .ltar = false,
                   .shell = false,
                   .sound = false,
                   .gameBeforeSound = recordBefore,
                   .gameAfterSound = recordAfter});
  EXPECT_TRUE(before.console);
  EXPECT_FALSE(before.shell);
  EXPECT_FALSE(after.sound);
  EXPECT_FALSE(mountsGrp(grp)) << "GRP was not asked for";
  EXPECT_TRUE(qz::vfsStdout.isOpen());

  // Everything: the shell and GRP join, sound starts between the two hooks.
  qz::startEngine({.gameBeforeSound = recordBefore, .gameAfterSound = recordAfter});
  EXPECT_TRUE(before.shell);
  EXPECT_FALSE(before.sound);
  EXPECT_TRUE(after.sound);
  ASSERT_TRUE(mountsGrp(grp));
  qz::VFile member("a.txt");
  char text[3] = {};
  EXPECT_EQ(qz::rawRead(member, std::span<char>(text, 3)).size(), 2u);
  EXPECT_STREQ(text, "hi");

  // Nothing is started twice: a registration that ran again would fail or double a detector.
  qz::startEngine({});
  EXPECT_EQ(order, (std::vector<std::string>{"before", "after", "before", "after"}));
}

}  // namespace
