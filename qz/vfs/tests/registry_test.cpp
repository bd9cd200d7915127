// Drivers, detectors, mounting, temporary drivers and opening by name, over a test-only archive
// format (testarc.h).

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <thread>

#include "qz/vfs/tests/testarc.h"
#include "qz/vfs/tests/testutil.h"

using namespace qz;
using namespace qz::vfstestutil;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Exercises a process-wide registry of archive drivers and detectors through a toy format, TARC,
// whose archives are built in memory or in a temporary directory. A mount hands the archive to the
// detectors, which may turn it into a driver; opening a `VFile` by name then asks the drivers and
// the disk in an order that depends on the name and mode. The driver lists, the fake clock and the
// `onTryOpen` hook outlive a single test, so the fixture resets them before and after its tests.
// Value formatting, mode parsing and error chains need none of that state and use plain `TEST`s.
struct RegistryTest : ::testing::Test {
  TempDir dir;
  // Memory handles are given a span over these strings. A deque leaves existing elements in place
  // when it grows, whereas a vector could move short strings and leave earlier spans dangling.
  std::deque<std::string> buffers;  // memory archives live as long as the test
  // Empty means the directory was never changed, which is how `TearDown` knows whether to restore
  // it.
  std::filesystem::path oldCwd;      // set while the test runs in `dir`

  // Relative names then resolve inside the test's directory, until the test ends.
  void enterTempDir() {
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  // Static, so the captureless clock lambda can read it. Its value would carry over between tests,
  // hence the reset in `SetUp`.
  static inline int64_t nowMs = 0;

  // The lists are cleared before the detector is added, so a test starts with no drivers and a
  // single detector, whatever ran earlier.
  void SetUp() override {
    vfsStartup();
    vfstest::clearLists();
    nowMs = 1000000;
    vfstest::setClock([] { return nowMs; });
    TarcDriver::onTryOpen = nullptr;
    vfsAddDetector(std::make_unique<TarcDetector>());
  }
  // Runs before the fixture's members are destroyed: the working directory is left before `dir`
  // deletes it, and drivers are dropped while `buffers` still holds their bytes. The hook is reset
  // because test lambdas capture locals by reference, and those are already gone here.
  void TearDown() override {
    if (!oldCwd.empty()) std::filesystem::current_path(oldCwd);
    TarcDriver::onTryOpen = nullptr;
    vfstest::clearLists();
    vfstest::setClock(nullptr);
  }
  // All memory archives carry the stream name "mem.tarc"; tests tell them apart by the file name
  // and prefix passed to the mount.
  VFile memArc(const Members &m) {
    buffers.push_back(buildTarc(m));
    auto &b = buffers.back();
    return makeMemoryVFile({reinterpret_cast<const uint8_t *>(b.data()), b.size()}, "mem.tarc");
  }
  std::string diskArc(const std::string &name, const Members &m) {
    std::string p = dir.file(name);
    writeFile(p, buildTarc(m));
    return p;
  }
  // Builds the driver directly, bypassing the detectors, for tests of registration itself.
  std::unique_ptr<TarcDriver> driverOf(const Members &m, std::string_view prefix = "") {
    return std::make_unique<TarcDriver>(memArc(m), prefix);
  }
};

// ---- search order

TEST_F(RegistryTest, NewestDriverFirstThenTheDisk) {
  // Both archives hold "x" but only the older has "y", so the first read shows the newest winning
  // and the second shows the search going on to older drivers.
  vfsMountArchive(memArc({{"x", "old"}, {"y", "old y"}}), "one.tarc", "");
  vfsMountArchive(memArc({{"x", "new"}}), "two.tarc", "");
  EXPECT_EQ(readAll(VFile("x")), "new");
  EXPECT_EQ(readAll(VFile("y")), "old y");
  EXPECT_EQ(VFile("x").name(), "x");

  std::string onDisk = dir.file("both.txt");
  writeFile(onDisk, "disk");
  // The member is named with the full disk path and mounted without a prefix, so driver and disk
  // can both answer the same name.
  vfsMountArchive(memArc({{onDisk, "archive"}}), "three.tarc", "");
  EXPECT_EQ(readAll(VFile(onDisk)), "archive");
  EXPECT_EQ(vfsError([] { (void)VFile("nowhere-at-all"); }), "can't open file 'nowhere-at-all'");
}

TEST_F(RegistryTest, DriversRegisteredFirstAreSearchedBeforeOrdinaryOnes) {
  vfsAddDriverFirst(driverOf({{"x", "first"}}), "f", "");
  vfsAddDriver(driverOf({{"x", "ordinary"}}), "o", "");
  vfsAddDriverFirst(driverOf({{"x", "first, newer"}}), "f2", "");
  vfsAddDriver(driverOf({{"x", "ordinary, newer"}}), "o2", "");
  // "ordinary, newer" was registered last, yet the first group is searched before it; inside that
  // group the newest still wins.
  EXPECT_EQ(readAll(VFile("x")), "first, newer");
  // A null driver is not an error: it yields id 0, the same value a failed lookup gives.
  EXPECT_EQ(vfsAddDriver(nullptr, "n", ""), 0);
}

TEST_F(RegistryTest, PrefixAndCaseOfMemberNames) {
  vfsMountArchive(memArc({{"Dir/File.TXT", "content"}}), "p.tarc", "pre/");
  // The default mode ignores case in the prefix as well as the member name; the "I" in the next
  // lines demands an exact match.
  EXPECT_EQ(readAll(VFile("pre/dir/file.txt")), "content");
  EXPECT_EQ(readAll(VFile("pre/Dir/File.TXT", "I")), "content");
  EXPECT_EQ(vfsError([] { (void)VFile("pre/dir/file.txt", "I"); }), "can't open file 'pre/dir/file.txt'");
  // The member name matches exactly here, but the driver stores names with the prefix in front, so
  // the bare name is unknown.
  EXPECT_EQ(vfsError([] { (void)VFile("Dir/File.TXT"); }), "can't open file 'Dir/File.TXT'");
}

// ---- mounting

TEST_F(RegistryTest, MountFailures) {
  // An empty `fname` leaves the quoted name out of the message. The memory files are zero bytes
  // long ("not an archive" is only their name), so the detector fails on the magic and returns
  // null; the last case is a closed handle.
  struct Case {
    VFile file;
    std::string fname, message;
  } cases[] = {
      {memArc({}).stream() ? makeMemoryVFile({}, "not an archive") : VFile(), "", "can't open pak file"},
      {makeMemoryVFile({}, "not an archive"), "x.pak", "can't open pak file 'x.pak'"},
      {VFile(), "closed.pak", "can't open pak file 'closed.pak'"},
  };
  for (auto &c : cases) EXPECT_EQ(vfsError([&] { vfsMountArchive(c.file, c.fname, ""); }), c.message);
  EXPECT_EQ(vfstest::driverCount(), 0u);

  // `TarcDetector` turns a bad archive into a null result, so this one is needed to show that a
  // detector's exception becomes the cause of the mount failure.
  struct Broken : VFSDriverDetector {
    std::unique_ptr<VFSDriver> tryOpen(VFile, std::string_view) override { throw std::runtime_error("detector broke"); }
  };
  vfsAddDetector(std::make_unique<Broken>());
  expectChain([&] { vfsMountArchive(makeMemoryVFile({}, "m"), "b.pak", ""); },
              {"can't open pak file 'b.pak'", "detector broke"});
  // The detector that knows the format comes first and wins.
  EXPECT_GT(vfsMountArchive(memArc({{"a", "b"}}), "good.tarc", ""), 0);
}

TEST_F(RegistryTest, DetectorsSeeTheFileFromItsStart) {
  VFile arc = memArc({{"m", "member"}});
  // The archive is 4 bytes of magic, 2 of name length, 1 of name, 4 of size, then the data at 11.
  // Offset 9 is inside the size field, so reading the magic from there would fail.
  arc.seek(9);
  vfsMountArchive(arc, "a.tarc", "");
  EXPECT_EQ(readAll(VFile("m")), "member");
}

TEST_F(RegistryTest, IdsFindDriversAndTheirProperties) {
  // Both mounts use the same file name, so the prefix alone has to tell them apart, and it is
  // compared with case: "P/" finds nothing.
  VFSDriverId a = vfsMountArchive(memArc({{"one", "1"}, {"three", "333"}}), "a.tarc", "p/");
  VFSDriverId b = vfsMountArchive(memArc({{"two", "22"}}), "a.tarc", "q/");
  EXPECT_GT(b, a);
  EXPECT_EQ(vfsFindDriverId("a.tarc", "p/"), a);
  EXPECT_EQ(vfsFindDriverId("a.tarc", "q/"), b);
  EXPECT_EQ(vfsFindDriverId("a.tarc", "P/"), 0);
  // Index 1 is the second member, "three", whose data "333" is 3 bytes long.
  EXPECT_EQ(vfsDriverProperty(a, 1, "size").toString(), "3");
  EXPECT_EQ(vfsDriverProperty(b, 0, "arcname").toString(), "tarc");
  EXPECT_EQ(vfsDriverProperty(b, 0, "packed").toString(), "false");
  // The driver exists but has one entry, so the empty value comes from its own index check; the
  // next lines get the same result for ids that name no driver.
  EXPECT_TRUE(vfsDriverProperty(b, 5, "size").empty());
  EXPECT_TRUE(vfsDriverProperty(0, 0, "size").empty());
  EXPECT_TRUE(vfsDriverProperty(9999, 0, "size").empty());
  EXPECT_EQ(vfsDriverProperty(9999, 0, "size").toString(), "(empty)");
}

TEST(PropertyValue, TextForms) {
  // The tag selects the union member, so the two must be set together. 1.5 and -0.25 are exact in
  // binary, which keeps the six-decimal text free of rounding.
  PropertyValue f, d;
  f.tag = PropertyValue::Float;
  f.value.f = 1.5f;
  d.tag = PropertyValue::Double;
  d.value.d = -0.25;
  struct Case {
    PropertyValue v;
    const char *text;
  } cases[] = {
      {PropertyValue(), "(empty)"},
      {PropertyValue::ofBool(true), "true"},
      {PropertyValue::ofInt(-42), "-42"},
      {PropertyValue::ofLong(int64_t{1} << 40), "1099511627776"},
      {PropertyValue::ofString("name"), "name"},
      {f, "1.500000"},
      {d, "-0.250000"},
  };
  for (auto &c : cases) EXPECT_EQ(c.v.toString(), c.text);
}

TEST_F(RegistryTest, MountByNameIsPermanent) {
  std::string p = diskArc("perm.tarc", {{"x", "perm"}});
  VFSDriverId id = vfsMountArchiveByName(p, "perm/");
  EXPECT_EQ(vfsFindDriverId(p, "perm/"), id);
  // Twelve times the 5000 ms after which an idle temporary driver is dropped; this mount must
  // survive the opens that follow.
  nowMs += 60000;
  EXPECT_EQ(readAll(VFile("perm/x")), "perm");
  EXPECT_EQ(vfstest::tempDriverCount(), 0u);
  // When the archive itself can't be opened, that error comes out as it is, without a "can't open
  // pak file" around it.
  EXPECT_EQ(vfsError([&] { vfsMountArchiveByName(dir.file("missing.tarc"), ""); }),
            "can't open file '" + dir.file("missing.tarc") + "'");
}

TEST_F(RegistryTest, TheBaseDetectorAndTheAlwaysFailingDriver) {
  struct CallsBase : VFSDriverDetector {
    // The qualified call reaches the base implementation; an unqualified one would recurse into
    // this override.
    std::unique_ptr<VFSDriver> tryOpen(VFile f, std::string_view p) override { return VFSDriverDetector::tryOpen(f, p); }
  } base;
  EXPECT_EQ(vfsError([&] { base.tryOpen(VFile(), ""); }), "not implemented for abstract driver");
  vfsAddDriver(std::make_unique<VFSDriverAlwaysFail>(), "", "");
  // The message appears twice because the driver throws its own error and the open wraps it in
  // another for the same name.
  expectChain([] { (void)VFile("anything"); }, {"can't open file 'anything'", "can't open file 'anything'"});
}

// ---- registration during walks

TEST_F(RegistryTest, RegisteringFromInsideAWalkFailsButOpeningWorks) {
  std::string plain = dir.file("plain.txt");
  writeFile(plain, "plain");
  vfsMountArchive(memArc({{"x", "x"}}), "a.tarc", "");
  // Taken after the mount, so a refused driver that leaked would show up as a higher count at the
  // end.
  int before = TarcDriver::alive;
  std::vector<std::string> errors;
  std::string nested;
  TarcDriver::onTryOpen = [&](std::string_view name) {
    // The nested open of `plain` below also asks this driver and so calls the hook again; without
    // this filter it would recurse without end.
    if (name != "x") return;
    auto tryIt = [&](auto &&f) {
      try {
        f();
        errors.push_back("registered");
      } catch (const VFSException &e) {
        errors.push_back(e.what());
      }
    };
    tryIt([&] { vfsAddDriver(driverOf({{"y", "y"}}), "b", ""); });
    tryIt([&] { vfsAddDriverFirst(driverOf({{"y", "y"}}), "b", ""); });
    tryIt([&] { vfsAddDetector(std::make_unique<TarcDetector>()); });
    // Handled apart from `tryIt` to look at the cause as well: the refusal must come out of the
    // mount unwrapped, not as the cause of a "can't open pak file" error.
    try {
      vfsMountArchive(memArc({{"y", "y"}}), "c.tarc", "");
      errors.push_back("mounted");
    } catch (const VFSException &e) {
      std::exception_ptr c = e.cause();
      errors.push_back(std::string(e.what()) + " / " + (c ? "cause" : "no cause"));
    }
    nested = readAll(VFile(plain));
  };
  EXPECT_EQ(readAll(VFile("x")), "x");
  const char *refused = "can't register drivers in list operations";
  EXPECT_EQ(errors, (std::vector<std::string>{refused, refused, refused, "can't register drivers in list operations / no cause"}));
  EXPECT_EQ(nested, "plain");
  EXPECT_EQ(TarcDriver::alive, before);  // the refused drivers were destroyed
  EXPECT_EQ(vfstest::driverCount(), 1u);
}

TEST_F(RegistryTest, OtherThreadsWaitForAWalkInsteadOfFailing) {
  vfsMountArchive(memArc({{"x", "x"}}), "a.tarc", "");
  std::thread other;
  std::string otherResult = "not run";
  TarcDriver::onTryOpen = [&](std::string_view) {
    // Starts the thread once only; assigning to a `std::thread` that is still joinable would
    // terminate the program.
    if (other.joinable()) return;
    // Started while this thread is in the middle of a walk. The hook must not join it, as the
    // registration waits for the walk to end and both would hang.
    other = std::thread([&] {
      try {
        vfsAddDriver(driverOf({{"y", "from the other thread"}}), "b", "");
        otherResult = "registered";
      } catch (const std::exception &e) {
        otherResult = e.what();
      }
    });
  };
  EXPECT_EQ(readAll(VFile("x")), "x");
  TarcDriver::onTryOpen = nullptr;
  // `otherResult` is written by the other thread, so it may be read only after the join.
  other.join();
  EXPECT_EQ(otherResult, "registered");
  EXPECT_EQ(readAll(VFile("y")), "from the other thread");
}

// ---- temporary drivers for archive paths

TEST_F(RegistryTest, ArchivePathMountsATemporaryDriverThatExpires) {
  std::string a = diskArc("a.tarc", {{"x", "ex"}, {"y", "why"}});
  VFile kept(a + ":x");
  EXPECT_EQ(kept.name(), a + ":x");
  EXPECT_EQ(vfstest::tempDriverCount(), 1u);
  // The reuse at 4999 ms renews the driver's lifetime, so after another 4999 ms it is still there,
  // 9998 ms after it was mounted.
  nowMs += 4999;
  EXPECT_EQ(readAll(VFile(a + ":y")), "why");  // reused: still one driver
  EXPECT_EQ(vfstest::driverCount(), 1u);
  nowMs += 4999;  // under 5 s since the last use
  (void)VFile(a + ":x");
  EXPECT_EQ(vfstest::tempDriverCount(), 1u);
  // Exactly 5000 ms idle is enough to expire. The purge happens in the next registry call, here a
  // failing open of an unrelated name.
  nowMs += 5000;
  EXPECT_EQ(vfsError([] { (void)VFile("no-such-file"); }), "can't open file 'no-such-file'");
  EXPECT_EQ(vfstest::tempDriverCount(), 0u);
  EXPECT_EQ(vfstest::driverCount(), 0u);
  EXPECT_EQ(readAll(kept), "ex");  // files opened through it outlive the driver
}

TEST_F(RegistryTest, EveryPurgePointDropsStaleDrivers) {
  std::string a = diskArc("a.tarc", {{"x", "ex"}});
  // The trigger need not touch the stale driver or even succeed: the property query uses an id
  // that no driver has.
  struct Case {
    const char *what;
    std::function<void()> trigger;
  } cases[] = {
      {"open", [&] { vfsOpenFile(a); }},
      {"register", [&] { vfsAddDriver(driverOf({}), "n", ""); }},
      {"property", [&] { vfsDriverProperty(12345, 0, "size"); }},
      {"temporary mount", [&] { mountTempArchive(a, "again:"); }},
  };
  for (auto &c : cases) {
    // Starting over for each case makes the counts below cover just that case's drivers.
    vfstest::clearLists();
    vfsAddDetector(std::make_unique<TarcDetector>());
    (void)VFile(a + ":x");
    nowMs += 5000;
    c.trigger();
    std::string what = c.what;
    // Remounting purges the stale driver and adds a fresh one under the prefix "again:", leaving
    // one. Registering also leaves one driver in total, but an ordinary one.
    EXPECT_EQ(vfstest::tempDriverCount(), what == "temporary mount" ? 1u : 0u) << what;
    EXPECT_EQ(vfstest::driverCount(), what == "register" || what == "temporary mount" ? 1u : 0u) << what;
  }
}

TEST_F(RegistryTest, ANestedOpenDoesNotPurgeDriversOfTheOuterWalk) {
  std::string a = diskArc("a.tarc", {{"m", "member"}});
  std::string plain = dir.file("plain.txt");
  writeFile(plain, "plain");
  (void)VFile(a + ":m");  // the temporary driver, older than the one below
  // Being newer, this driver is asked first, so its hook runs while the outer walk has yet to
  // reach the temporary driver.
  vfsAddDriver(driverOf({{"other", "o"}}), "newer", "");
  bool armed = true;
  TarcDriver::onTryOpen = [&](std::string_view name) {
    if (!armed || name != a + ":m") return;
    // Disarmed before the inner open, because the temporary driver is asked for the same name
    // later in this walk and would move the clock a second time.
    armed = false;
    nowMs += 10000;  // the temporary driver is now stale...
    (void)VFile(plain);    // ...but this inner walk must leave it to the outer one
  };
  EXPECT_EQ(readAll(VFile(a + ":m")), "member");
  EXPECT_EQ(vfstest::tempDriverCount(), 1u);
  // The same open as inside the hook, but now no outer walk is running, so the stale driver is
  // dropped.
  nowMs += 10000;
  (void)VFile(plain);
  EXPECT_EQ(vfstest::tempDriverCount(), 0u);
}

TEST_F(RegistryTest, ArchivesInsideArchives) {
  std::string inner = buildTarc({{"c.txt", "deep"}, {"d.txt", "deeper"}});
  std::string a = diskArc("a.tarc", {{"b.tarc", inner}});
  // The archive gets one temporary driver and the nested archive, opened through it, gets a
  // second, with the prefixes `a:` and `a:b.tarc:`.
  EXPECT_EQ(readAll(VFile(a + ":b.tarc:c.txt")), "deep");
  EXPECT_EQ(vfstest::tempDriverCount(), 2u);
  EXPECT_EQ(readAll(VFile(a + ":b.tarc:d.txt")), "deeper");
  EXPECT_EQ(vfstest::tempDriverCount(), 2u);  // both prefixes reused
  // With a single colon the name stops at the inner archive, which is then served as an ordinary
  // member, byte for byte.
  EXPECT_EQ(readAll(VFile(a + ":b.tarc")), inner);
}

TEST_F(RegistryTest, ArchivePathFailures) {
  std::string a = diskArc("a.tarc", {{"x", "ex"}});
  std::string plain = dir.file("plain.txt");
  writeFile(plain, "not an archive");
  // "X" switches archive paths off, so the whole name is looked up as it stands and nothing gets
  // mounted.
  EXPECT_EQ(vfsError([&] { (void)VFile(a + ":x", "X"); }), "can't open file '" + a + ":x'");
  EXPECT_EQ(vfstest::driverCount(), 0u);
  struct Case {
    std::string name;
  } cases[] = {{a + ":"}, {a + ":missing"}, {plain + ":x"}, {dir.file("none.tarc") + ":x"}, {a + "::x"}};
  // Whichever step fails, the message quotes the full name the caller gave, not just the archive
  // part.
  for (auto &c : cases) {
    EXPECT_EQ(vfsError([&] { (void)VFile(c.name); }), "can't open file '" + c.name + "'") << c.name;
  }
}

// The archive's own failure tells why a name with a colon could not be opened.
TEST_F(RegistryTest, ArchivePathFailuresCarryTheArchivesReason) {
  std::string plain = dir.file("plain.txt");
  writeFile(plain, "not an archive");
  std::string none = dir.file("none.tarc");
  // The cause tells the two cases apart: a file that exists but is no archive fails in the mount,
  // while a missing one fails in opening the archive file.
  expectChain([&] { (void)VFile(plain + ":x"); },
              {"can't open file '" + plain + ":x'", "can't open pak file '" + plain + "'"});
  expectChain([&] { (void)VFile(none + ":x"); },
              {"can't open file '" + none + ":x'", "can't open file '" + none + "'"});
  // The hook throws from the driver's `tryOpen`, not its constructor, so the mount succeeds and
  // the failure comes from the member. Two layers then wrap it with the same message.
  TarcDriver::onTryOpen = [](std::string_view) { QZ_VFS_THROW("damaged member"); };
  std::string a = diskArc("a.tarc", {{"x", "ex"}});
  expectChain([&] { (void)VFile(a + ":x"); },
              {"can't open file '" + a + ":x'", "can't open file '" + a + ":x'", "damaged member"});
}

// Mounting by name asks the drivers and the disk in both orders, and falls back to the other.
TEST_F(RegistryTest, MountByNameFallsBackBetweenDriversAndDisk) {
  // Only inside a mounted archive, the name without a colon: the disk first, then the drivers.
  vfsMountArchive(memArc({{"inner.tarc", buildTarc({{"c.txt", "inside"}})}}), "outer.tarc", "");
  // No disk file of this relative name is expected, so the disk attempt fails and the mounted
  // outer archive supplies the inner one.
  vfsMountArchiveByName("inner.tarc", "in/");
  EXPECT_EQ(readAll(VFile("in/c.txt")), "inside");

  // Only on disk, with a colon in its name: the drivers first, which refuse it, then the disk.
  vfstest::clearLists();
  vfsAddDetector(std::make_unique<TarcDetector>());
  // This driver throws instead of reporting the name as not found, so the fallback to disk has to
  // survive an exception too.
  vfsAddDriver(std::make_unique<VFSDriverAlwaysFail>(), "", "");
  std::string colon = diskArc("x:y.tarc", {{"d.txt", "on disk"}});
  vfsMountArchiveByName(colon, "disk/");
  EXPECT_EQ(readAll(VFile("disk/d.txt")), "on disk");

  // In both places: the first way asked wins, the disk for plain names, the drivers otherwise.
  vfstest::clearLists();
  vfsAddDetector(std::make_unique<TarcDetector>());
  std::string plain = diskArc("both.tarc", {{"e.txt", "disk copy"}});
  // The members are named with the full disk paths, and the file behind `colon` is still on disk
  // from the step above, so both sources can answer for both names.
  vfsMountArchive(memArc({{plain, buildTarc({{"e.txt", "driver copy"}})}, {colon, buildTarc({{"e.txt", "driver copy"}})}}),
                  "outer.tarc", "");
  vfsMountArchiveByName(plain, "p/");
  vfsMountArchiveByName(colon, "c/");
  EXPECT_EQ(readAll(VFile("p/e.txt")), "disk copy");
  EXPECT_EQ(readAll(VFile("c/e.txt")), "driver copy");
}

// "~" names are home-directory references, never looked up, even when such a file exists.
TEST_F(RegistryTest, TildeNamesAreRefusedEvenWhenTheFileExists) {
  // The name has to begin with "~" itself, which a full path into the temporary directory would
  // not.
  enterTempDir();
  writeFile("~home.txt", "there");
  EXPECT_EQ(readAll(VFile("./~home.txt")), "there");
  EXPECT_EQ(vfsError([] { (void)VFile("~home.txt"); }), "can't open file '~home.txt'");
  EXPECT_EQ(vfsError([] { (void)VFile("~home.txt", "w"); }), "can't open file '~home.txt'");
  // Shows that the refused "w" open did not truncate the file on its way to failing.
  EXPECT_EQ(readFile("~home.txt"), "there");
}

// A member is served for reading only: other modes treat the whole name as a disk file and
// mount nothing.
TEST_F(RegistryTest, ArchiveMembersInWriteModes) {
  std::string a = diskArc("a.tarc", {{"x", "member"}});
  const std::string member = a + ":x";
  // The order matters: "r+" and "rt" fail because no disk file has this name yet, and "a+" then
  // creates one. With "a+" first, the other two would open that file.
  for (const char *mode : {"r+", "rt", "a+"}) {
    SCOPED_TRACE(mode);
    if (std::string_view(mode) == "a+") {
      VFile f(member, mode);  // creates the disk file of that name
      rawWrite(f, std::string_view("appended"));
    } else {
      EXPECT_EQ(vfsError([&] { (void)VFile(member, mode); }), "can't open file '" + member + "'");
    }
    EXPECT_EQ(vfstest::driverCount(), 0u);
  }
  {
    // Truncates the file left by "a+", so "appended" is gone. From here on a disk file and an
    // archive member share this name, and the plain read at the end must still choose the member.
    VFile w(member, "w");
    rawWrite(w, std::string_view("written"));
  }
  EXPECT_EQ(vfstest::driverCount(), 0u);
  EXPECT_EQ(readFile(member), "written");
  // Reading still goes through the archive, which is unchanged.
  EXPECT_EQ(readAll(VFile(member)), "member");
}

TEST_F(RegistryTest, ColonLastMountsNothing) {
  std::string a = diskArc("a.tarc", {{"x", "ex"}});
  EXPECT_EQ(vfsError([&] { (void)VFile(a + ":"); }), "can't open file '" + a + ":'");
  // The archive is valid, but with no member name after the colon it isn't even mounted.
  EXPECT_EQ(vfstest::driverCount(), 0u);
}

// The same name gives the same answer whether or not its temporary driver already exists.
TEST_F(RegistryTest, ArchivePathsFollowTheCallersCaseRule) {
  std::string a = diskArc("a.tarc", {{"Member.Txt", "m"}});
  struct Case {
    std::string name, mode;
    bool found;
  } cases[] = {
      {a + ":member.txt", "", true},
      {a + ":MEMBER.TXT", "i", true},
      {a + ":member.txt", "I", false},
      {a + ":Member.Txt", "I", true},
  };
  for (auto &c : cases) {
    for (int round = 0; round < 2; ++round) {  // without, then with the temporary driver
      SCOPED_TRACE(c.name + " mode '" + c.mode + "' round " + std::to_string(round));
      // The comma makes both calls depend on the `if`. Round 0 has to mount the archive, while
      // round 1 finds the driver that round 0 left behind.
      if (round == 0) vfstest::clearLists(), vfsAddDetector(std::make_unique<TarcDetector>());
      if (c.found) {
        EXPECT_EQ(readAll(VFile(c.name, c.mode)), "m");
      } else {
        EXPECT_EQ(vfsError([&] { (void)VFile(c.name, c.mode); }), "can't open file '" + c.name + "'");
      }
      // Holds for the case that is not found too: a failed member lookup leaves the archive
      // mounted.
      EXPECT_EQ(vfstest::tempDriverCount(), 1u);
    }
  }
}

TEST_F(RegistryTest, DrivePrefixIsNotAnArchivePath) {
  std::filesystem::create_directories(dir.path() / "C:" / "dir");
  // The names must start with "C:" themselves, so they are given relative to the directory that
  // holds a folder called "C:".
  enterTempDir();
  writeFile("C:/dir/file.txt", "plain");
  writeFile("C:/dir/a.tarc", buildTarc({{"x.txt", "member"}}));
  EXPECT_EQ(readAll(VFile("C:/dir/file.txt")), "plain");
  EXPECT_EQ(vfstest::driverCount(), 0u);
  // The colon after the drive letter is passed over and the second one splits archive from member.
  EXPECT_EQ(readAll(VFile("C:/dir/a.tarc:x.txt")), "member");
  // The prefix is the one the temporary mount uses, but lookup by name does not report temporary
  // drivers.
  EXPECT_EQ(vfsFindDriverId("C:/dir/a.tarc", "C:/dir/a.tarc:"), 0);  // temporary
  EXPECT_EQ(vfstest::tempDriverCount(), 1u);
}

// ---- gzip names, modes and names

TEST_F(RegistryTest, GzipNamesTryTheDiskFirst) {
  std::string name = dir.file("data.gz");
  vfsMountArchive(memArc({{name, "from the archive"}}), "a.tarc", "");
  // There is no disk file yet, so the disk attempt fails and the driver serves the name.
  VFile served(name);
  EXPECT_EQ(served.name(), name);
  EXPECT_EQ(readAll(served), "from the archive");

  writeFile(dir.file("data"), "from the disk");
  // `gzip` replaces "data" with "data.gz", the very name the archive holds, so both sources now
  // exist and the order decides.
  if (std::system(("gzip -n '" + dir.file("data") + "'").c_str()) != 0) GTEST_SKIP() << "no gzip";
  VFile disk(name);
  // The unpacked file drops the ".gz" from its name, which also shows that the disk answered.
  EXPECT_EQ(disk.name(), dir.file("data"));
  EXPECT_EQ(readAll(disk), "from the disk");
  // "Z" turns the gzip handling off, and with it the disk-first order, so the driver wins again.
  EXPECT_EQ(readAll(VFile(name, "Z")), "from the archive");
}

TEST_F(RegistryTest, WritingModesAndDrivers) {
  std::string name = dir.file("w.txt");
  vfsMountArchive(memArc({{name, "archived"}}), "a.tarc", "");
  {
    VFile w(name, "w");  // skips every driver
    rawWrite(w, std::string_view("written"));
  }
  EXPECT_EQ(readFile(name), "written");
  // The driver holds this name but can't serve such a mode. The open fails with that reason
  // instead of falling through to the disk file, which does exist.
  expectChain([&] { (void)VFile(name, "r+"); },
              {"can't open file '" + name + "'", "can't open file '" + name + "' in non-binary non-readonly mode"});
  expectChain([&] { (void)VFile(name, "rt"); },
              {"can't open file '" + name + "'", "can't open file '" + name + "' in non-binary non-readonly mode"});

  struct ReadOnlyDriver : TarcDriver {
    using TarcDriver::TarcDriver;
    bool ignoredForWriting() override { return true; }
  };
  // The first driver has to go, or it would still refuse "r+" for this name.
  vfstest::clearLists();
  vfsAddDriver(std::make_unique<ReadOnlyDriver>(memArc({{name, "archived"}}), ""), "ro", "");
  EXPECT_EQ(readAll(VFile(name, "r+")), "written");  // the driver steps aside
  EXPECT_EQ(readAll(VFile(name)), "archived");
}

// `cMode` drops repeated letters, the option letters i, x and z in either case, and bytes of 0x80
// and up, then adds "b" when r, w or a is present without b or t. In "rbe,ccs=x" the second "c" is
// a repeat and "x" an option, leaving "rbe,cs=". `writing` is set by "w" alone, not by "a" or "+".
TEST(OpenModeParse, Table) {
  struct Case {
    const char *mode;
    const char *cmode, *libc;
    bool nbro, writing;
  } cases[] = {
      {"", "rb", "rb", false, false},        {"rrrr", "rb", "rb", false, false},  {"rt", "rt", "rt", true, false},
      {"w", "wb", "wb", true, true},         {"r+", "r+b", "r+b", true, false},   {"a", "ab", "ab", true, false},
      {"ixzIXZ", "rb", "rb", false, false},  {"R", "Rb", "rb", false, false},     {"W+", "W+b", "w+b", true, true},
      {"q", "q", "r", false, false},         {"\x80r\xff", "rb", "rb", false, false}, {"b", "b", "rb", false, false},
      {"wr", "wrb", "wb", true, true},       {"+", "+", "r+", true, false},       {"rbe,ccs=x", "rbe,cs=", "rb", false, false},
  };
  for (auto &c : cases) {
    OpenMode m = OpenMode::parse(c.mode);
    EXPECT_EQ(m.cMode(), c.cmode) << c.mode;
    EXPECT_EQ(m.libcMode(), c.libc) << c.mode;
    EXPECT_EQ(m.notBinaryReadOnly, c.nbro) << c.mode;
    EXPECT_EQ(m.writing, c.writing) << c.mode;
  }
  OpenMode f = OpenMode::parse("xXzZiI");
  EXPECT_FALSE(f.allowArchivePaths);
  EXPECT_FALSE(f.allowGz);
  EXPECT_EQ(f.ignoreCase, 0);
  EXPECT_EQ(OpenMode::parse("").ignoreCase, -1);

  // The limit is 15 characters after parsing. The first string has 16, including its own "b"; the
  // second has 15 and an added "b" makes 16. The 14 letters accepted below become exactly 15. "i"
  // is left out because option letters are dropped.
  for (const char *tooLong : {"abcdefghjklmnopq", "rcdefghjklmnopq"}) {
    EXPECT_EQ(vfsError([&] { OpenMode::parse(tooLong); }), "invalid mode '" + std::string(tooLong) + "' (too long)");
  }
  EXPECT_EQ(OpenMode::parse("rcdefghjklmnop").cMode(), "rcdefghjklmnopb");
}

TEST_F(RegistryTest, NameLimits) {
  EXPECT_EQ(vfsError([] { (void)VFile(""); }), "can't open file ''");
  // The explicit length keeps the bytes after the 0, where a plain literal would end. The file
  // "zero" exists, so a name cut at the 0 byte would wrongly open it.
  std::string withZero = dir.file("zero") + std::string("\0tail", 5);
  writeFile(dir.file("zero"), "must not be opened");
  // The message holds the whole name; what() shows it up to the 0 byte.
  EXPECT_EQ(vfsError([&] { (void)VFile(withZero); }), "can't open file '" + dir.file("zero"));
  EXPECT_EQ(vfsError([&] { (void)VFile(withZero + ".gz"); }), "can't open file '" + dir.file("zero"));
  EXPECT_EQ(vfsError([] { (void)VFile("~/anything"); }), "can't open file '~/anything'");

  // Exactly 2048 bytes is accepted, 2049 refused.
  std::filesystem::path p = dir.path();
  while (p.string().size() < 2048 - 120) p /= std::string(100, 'd');
  // Each step adds 101 bytes and the loop stops at 1928 or more, so for a shorter start the path
  // ends at 2028 at most. That leaves room for a file name of 19 to 120 bytes, short enough for
  // usual file systems.
  std::filesystem::create_directories(p);
  std::string base = (p / "").string();
  std::string name2048 = base + std::string(2048 - base.size(), 'f');
  std::string name2049 = base + std::string(2049 - base.size(), 'f');
  ASSERT_EQ(name2048.size(), 2048u);
  writeFile(name2048, "long");
  // The longer file really exists, so the refusal below can only come from the length limit.
  writeFile(name2049, "longer");
  EXPECT_EQ(readAll(VFile(name2048)), "long");
  EXPECT_EQ(vfsError([&] { (void)VFile(name2049); }), "can't open file '" + name2049 + "'");
}

// errorChain: one line of the messages along the chain of causes.
TEST(ErrorChain, MessagesOfEveryCause) {
  // Takes the messages from the innermost outwards: the first is thrown as a plain
  // `runtime_error`, and the following ones wrap the exception before them. The result is the
  // outermost.
  auto chained = [](auto &&...msgs) {
    std::exception_ptr cause;
    std::string outer;
    for (std::string m : {std::string(msgs)...}) {
      try {
        if (cause) QZ_VFS_THROW_CAUSE(m, cause);
        throw std::runtime_error(m);
      } catch (...) {
        cause = std::current_exception();
      }
    }
    return cause;
  };
  // An `exception_ptr` can't be inspected directly, so it is rethrown to get the reference
  // `errorChain` takes.
  auto text = [](std::exception_ptr p) {
    try {
      std::rethrow_exception(p);
    } catch (const std::exception &e) {
      return errorChain(e);
    }
    return std::string("(not a std::exception)");
  };
  std::exception_ptr nested;
  try {
    try {
      throw std::runtime_error("inner");
    } catch (...) {
      // Uses the standard library's own nesting instead of a `VFSException` cause, so `errorChain`
      // has to follow both kinds of link.
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    nested = std::current_exception();
  }
  std::exception_ptr odd;
  try {
    try {
      // An `int` has no message, so its place in the chain reads "unknown error".
      throw 42;
    } catch (...) {
      QZ_VFS_RETHROW_AS("wrapper");
    }
  } catch (...) {
    odd = std::current_exception();
  }
  struct Case {
    std::exception_ptr e;
    const char *want;
  } cases[] = {
      {chained("alone"), "alone"},
      {chained("invalid huffman tree", "can't open file 'a.zip:b.txt'"), "can't open file 'a.zip:b.txt': invalid huffman tree"},
      {chained("invalid huffman tree", "read error", "can't open file 'x'", "can't open file 'x'"),
       "can't open file 'x': read error: invalid huffman tree"},
      {nested, "outer: inner"},
      {odd, "wrapper: unknown error"},
  };
  // In the third case two neighbouring causes carry the same text, as happens when an open wraps a
  // driver's own failure, and the line shows it once.
  for (auto &c : cases) EXPECT_EQ(text(c.e), c.want);
}

}  // namespace
