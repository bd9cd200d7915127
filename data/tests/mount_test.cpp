// The game's view of its data: the linked archive image mounted as "data/base.pak" through the
// file system and the ZIP driver, every member served by its bare name at its unpacked size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "data/builtinpak.h"
#include "qz/startup/startup.h"
#include "qz/vfs/arc/zip.h"
#include "qz/vfs/vfs.h"
#include "tools/tests/ziputil.h"

namespace {

class MountedPak : public ::testing::Environment {
public:
  // Runs once, before the first test, so every test in the program shares this one mount.
  void SetUp() override {
    qz::startEngine({.shell = false, .sound = false});
    const qz::VFile pak = qz::makeMemoryVFile(std::span<const uint8_t>(builtinPakData, builtinPakSize), "data/base.pak");
    qz::vfsMountArchive(pak, "", "");
  }
};
// The initializer registers the environment before main runs the tests; googletest takes ownership
// and deletes it, so it must be heap-allocated and never freed here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new MountedPak);

const std::vector<uint8_t>& image() {
  // Copied on the first call and kept until exit, so the returned reference stays valid across
  // tests.
  static const std::vector<uint8_t> bytes(builtinPakData, builtinPakData + builtinPakSize);
  return bytes;
}

}  // namespace

TEST(MountedBuiltinArchive, ServesEveryMemberAtItsUnpackedSize) {
  const std::vector<ziptest::Entry> dir = ziptest::readDirectory(image());
  // Must equal the number of names listed in the next test; adding or dropping a member means
  // changing both.
  ASSERT_EQ(dir.size(), 19u);
  for (const ziptest::Entry& e : dir) {
    qz::VFile f(e.name);
    ASSERT_TRUE(f.isOpen()) << e.name;
    EXPECT_EQ(f.size(), static_cast<int64_t>(e.unpacked)) << e.name;
    std::vector<uint8_t> got(e.unpacked);
    qz::rawReadExact(f, got);
    EXPECT_EQ(got, ziptest::extract(image(), e)) << e.name;
    EXPECT_EQ(f.tell(), static_cast<int64_t>(e.unpacked)) << e.name;
  }
}

TEST(MountedBuiltinArchive, TheGamesNamesFindTheirMembers) {
  for (const char* name : {"BACK1.SMB", "BACK2.SMB", "SPR8X8.SMB", "SPR16X16.SPR", "SPR16X24.SPR", "BULLET.SPR",
                           "SHADOWS.SPR", "DEVILS.SPR", "stages.stg", "monsters.stg", "title.png", "VORN.SND",
                           "mus/bgm1.psgf", "mus/bgm2.psgf", "mus/ending.psgf", "mus/gameover.psgf",
                           "mus/miss.psgf", "mus/powerup.psgf", "mus/start.psgf"}) {
    qz::VFile f(name);
    EXPECT_TRUE(f.isOpen()) << name;
  }
  // Eight maps of 136 rows by 20 columns, one byte a cell: 8 * 2720 = 21760.
  EXPECT_EQ(qz::VFile("stages.stg").size(), 21760);
}

// The mounted archive is asked before the disk: a stray "stages.stg" beside the program does
// not replace the built-in maps.
TEST(MountedBuiltinArchive, ADiskFileOfTheSameNameIsIgnored) {
  namespace fs = std::filesystem;
  std::string dirTemplate = (fs::temp_directory_path() / "brindle-mount-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so the path is copied from the string only after this
  // call.
  ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
  const fs::path dir = dirTemplate;
  const fs::path old = fs::current_path();
  // The destructor also runs when a fatal assertion returns early. It leaves the directory before
  // deleting it, so later tests keep a valid working directory.
  struct Restore {
    fs::path cwd, dir;
    ~Restore() {
      fs::current_path(cwd);
      fs::remove_all(dir);
    }
  } restore{old, dir};
  fs::current_path(dir);
  // The temporary stream closes at the end of this statement, so the stray's 9 bytes are on disk
  // before the open below.
  std::ofstream("stages.stg", std::ios::binary) << "not a map";
  qz::VFile f("stages.stg");
  // Tells the two apart by size, 9 against 21760, and stops before the exact read if the wrong one
  // opened.
  ASSERT_EQ(f.size(), 21760);
  std::vector<uint8_t> got(21760);
  qz::rawReadExact(f, got);
  for (const ziptest::Entry& e : ziptest::readDirectory(image())) {
    if (e.name == "stages.stg") {
      EXPECT_EQ(got, ziptest::extract(image(), e));
    }
  }
}
