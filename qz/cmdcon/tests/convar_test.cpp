// Console variables of every type, number parsing, hooks, read-only variables and user
// variables.

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "qz/cmdcon/tests/contest.h"

namespace {

// Checks console variables from both sides: through command text, as a user types it, and through
// the C++ accessors and hooks. Most tests register a variable bound to a C++ object, feed commands
// to contest::run(), and compare the console's reply, then often the object itself. The bound
// objects have static storage because the console keeps working on them after registration. Rows
// in the command tables run in order on the same variables, so moving or removing one can change
// what later rows must expect. The number parser tests call the parsing functions directly and
// need no console start-up.
class ConVars : public ::testing::Test {
protected:
  void SetUp() override { contest::start(); }
};

// "=value" for a parse result, "!message" for a parse error.
template <typename Fn> std::string parsed(std::string_view text, Fn fn) {
  try {
    // The parser takes the view by reference and moves it past what it consumed. Anything left
    // over is appended after a bar, so "12abc" gives "=12|abc"; callers that need a whole number
    // must check the remainder themselves.
    std::string_view t = text;
    const auto v = fn(t);
    return "=" + std::to_string(v) + (t.empty() ? "" : "|" + std::string(t));
  } catch (const qz::ConParseError &e) {
    return std::string("!") + e.what();
  }
}

// The rows fix the grammar shared by the four parsers. An underscore is accepted only between
// digits, so "1_0" is 10 while "0x_1", "1__0" and "10_" are invalid. The unsigned parsers refuse a
// minus sign outright, even for "-0", and call it invalid rather than an overflow. Trailing text
// after a valid number is not an error.
TEST(NumberParsers, Table) {
  struct Case {
    const char *text;
    // Expected results of parseUint, parseInt, parseUlong and parseLong, in that order. The
    // columns part at the type limits: 4294967296 overflows both 32-bit parsers but fits the
    // 64-bit ones, and -2147483649 is accepted by parseLong alone.
    const char *u32, *i32, *u64, *i64;
  } cases[] = {
      {"0b101", "=5", "=5", "=5", "=5"},
      {"0o17", "=15", "=15", "=15", "=15"},
      {"0d99", "=99", "=99", "=99", "=99"},
      {"0x1F", "=31", "=31", "=31", "=31"},
      {"1_0", "=10", "=10", "=10", "=10"},
      {"0_1", "=1", "=1", "=1", "=1"},
      {"007", "=7", "=7", "=7", "=7"},
      {"0", "=0", "=0", "=0", "=0"},
      {"  +12", "=12", "=12", "=12", "=12"},
      {"-0", "!invalid integer number", "=0", "!invalid integer number", "=0"},
      {"-5", "!invalid integer number", "=-5", "!invalid integer number", "=-5"},
      {"", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"+", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"x1", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"0x_1", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"0x", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"0b2", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"0z", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"1__0", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"10_", "!invalid integer number", "!invalid integer number", "!invalid integer number", "!invalid integer number"},
      {"12abc", "=12|abc", "=12|abc", "=12|abc", "=12|abc"},
      {"0x1fz", "=31|z", "=31|z", "=31|z", "=31|z"},
      {"4294967295", "=4294967295", "!overflow in integral conversion", "=4294967295", "=4294967295"},
      {"4294967296", "!overflow in integral conversion", "!overflow in integral conversion", "=4294967296", "=4294967296"},
      {"-2147483648", "!invalid integer number", "=-2147483648", "!invalid integer number", "=-2147483648"},
      {"-2147483649", "!invalid integer number", "!overflow in integral conversion", "!invalid integer number", "=-2147483649"},
      {"2147483648", "=2147483648", "!overflow in integral conversion", "=2147483648", "=2147483648"},
      {"18446744073709551615", "!overflow in integral conversion", "!overflow in integral conversion",
       "=18446744073709551615", "!overflow in integral conversion"},
      {"18446744073709551616", "!overflow in integral conversion", "!overflow in integral conversion",
       "!overflow in integral conversion", "!overflow in integral conversion"},
      // v * 10 wraps to a value above v: only a check before the multiplication sees it
      {"36893488147419103230", "!overflow in integral conversion", "!overflow in integral conversion",
       "!overflow in integral conversion", "!overflow in integral conversion"},
      {"0x1_0000_0000_0000_0000", "!overflow in integral conversion", "!overflow in integral conversion",
       "!overflow in integral conversion", "!overflow in integral conversion"},
      {"9223372036854775807", "!overflow in integral conversion", "!overflow in integral conversion",
       "=9223372036854775807", "=9223372036854775807"},
      {"-9223372036854775808", "!invalid integer number", "!overflow in integral conversion", "!invalid integer number",
       "=-9223372036854775808"},
      {"9223372036854775808", "!overflow in integral conversion", "!overflow in integral conversion",
       "=9223372036854775808", "!overflow in integral conversion"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parsed(c.text, [](std::string_view &t) { return qz::parseUint(t); }), c.u32) << c.text;
    EXPECT_EQ(parsed(c.text, [](std::string_view &t) { return qz::parseInt(t); }), c.i32) << c.text;
    EXPECT_EQ(parsed(c.text, [](std::string_view &t) { return qz::parseUlong(t); }), c.u64) << c.text;
    EXPECT_EQ(parsed(c.text, [](std::string_view &t) { return qz::parseLong(t); }), c.i64) << c.text;
  }
}

// Halves round away from zero, so 2.5 becomes 3. conDoubleToInt64 covers the signed and the
// unsigned range in one return type: results from 2^63 up come back as negative numbers and must
// be cast to uint64_t to be read.
TEST(NumberParsers, FloatToIntegerConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(qz::conDoubleToInt64(nan), 0);
  EXPECT_EQ(qz::conDoubleToInt64(2.5), 3);
  EXPECT_EQ(qz::conDoubleToInt64(-2.4), -2);
  EXPECT_EQ(qz::conDoubleToInt64(1e300), -1);  // saturates at 2^64 - 1, taken as unsigned
  EXPECT_EQ(qz::conDoubleToInt64(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(static_cast<uint64_t>(qz::conDoubleToInt64(9223372036854775808.0)), 9223372036854775808ull);
  EXPECT_EQ(qz::conDoubleToInt64(std::numeric_limits<double>::infinity()), -1);
  EXPECT_EQ(qz::conDoubleToUint32Low(nan), 0u);
  // The 32-bit conversion keeps the low bits instead of saturating: 4294967297 is 2^32 + 1 and
  // leaves 1, and -1 leaves all 32 bits set.
  EXPECT_EQ(qz::conDoubleToUint32Low(4294967297.0), 1u);
  EXPECT_EQ(qz::conDoubleToUint32Low(-1.0), 4294967295u);
}

// The starting values matter, since the first row for most of these variables prints them before
// anything is assigned. For the bool, false is shown as "ona" and true as "tan".
bool tb = false;
uint32_t tu = 5;
int32_t ti = -3;
float tf = 1.5f;
double td = 0.25;
std::string ts = "str";
char tc = 'c';
uint32_t th = 255;

TEST_F(ConVars, EveryTypeShownSetToggledClamped) {
  static bool registered = false;
  // Keeps the names from being registered again if the body runs more than once in a process.
  if (!registered) {
    registered = true;
    qz::conRegVar(tb, "t_b", "a bool");
    // The two numbers are the limits for assigned values: 1000 is stored as 100 and 0 as 1. An
    // out-of-range number is pulled to the nearer limit, not refused.
    qz::conRegVar(tu, 1, 100, "t_u", "a uint");
    qz::conRegVar(ti, -10, 10, "t_i", "an int");
    qz::conRegVar(tf, "t_f", "a float");
    qz::conRegVar(td, "t_d", "a double");
    qz::conRegVar(ts, "t_s", "a string");
    qz::conRegVar(tc, "t_c", "a char", 1);
    // Hex output has at least six digits: 255 shows as 0x0000ff, while 0x1234567 keeps all seven
    // of its digits.
    qz::conRegVar(th, "t_h", "a hex uint", 1, qz::ConVarAttr::Hex);
  }
  // Follow t_u through its rows: 5, then 100 and 1 by clamping, then 0 and 1 by toggling. "7 8" is
  // refused as a whole and leaves 1 in place. A refused command is echoed in the error text. For a
  // string variable "toggle" is ordinary text, and a semicolon inside its value is printed as
  // \x3b. The last row puts con_bufmaxsize back to the value contest::start() sets.
  struct Case {
    const char *cmd;
    const char *out;
  } cases[] = {
      {"t_b", "t_b ona\n"},
      {"t_b ?", "t_b -- a bool\n"},
      {"t_b 42;t_b", "t_b tan\n"},
      {"t_b toggle;t_b", "t_b ona\n"},
      {"t_b -1;t_b", "t_b tan\n"},
      {"t_b  off ;t_b", "t_b ona\n"},
      {"t_b maybe", "error executing console command:\n t_b maybe\n"},
      {"t_u", "t_u 5\n"},
      {"t_u 1000;t_u", "t_u 100\n"},
      {"t_u 0;t_u", "t_u 1\n"},
      {"t_u toggle;t_u", "t_u 0\n"},  // toggling is not clamped
      {"t_u toggle;t_u", "t_u 1\n"},
      {"t_u tan;t_u", "t_u 1\n"},
      {"t_u 7 8;t_u", "error executing console command:\n t_u 7 8\nt_u 1\n"},
      {"t_u -1", "error executing console command:\n t_u -1\n"},
      {"t_i", "t_i -3\n"},
      {"t_i -100;t_i", "t_i -10\n"},
      {"t_i 100;t_i", "t_i 10\n"},
      {"t_i 0x7;t_i", "t_i 7\n"},
      {"t_i toggle;t_i", "t_i 0\n"},
      {"t_i TOGGLE", "error executing console command:\n t_i TOGGLE\n"},
      {"t_f", "t_f 1.5\n"},
      {"t_f -2.5e3;t_f", "t_f -2500\n"},
      {"t_f yes;t_f", "t_f 1\n"},
      {"t_f toggle;t_f", "t_f 0\n"},
      {"t_f 1.5x", "error executing console command:\n t_f 1.5x\n"},
      {"t_f .", "error executing console command:\n t_f .\n"},
      {"t_d .125;t_d", "t_d 0.125\n"},
      {"t_d toggle;t_d", "t_d 0\n"},
      {"t_d toggle;t_d", "t_d 1\n"},
      {"t_d 1e", "error executing console command:\n t_d 1e\n"},
      {"t_s", "t_s \"str\"\n"},
      {"t_s toggle;t_s", "t_s \"toggle\"\n"},
      {"t_s \"a\\tb;c\";t_s", "t_s \"a\\tb\\x3bc\"\n"},
      {"t_s \"x\"y", "error executing console command:\n t_s \"x\"y\n"},
      {"t_s a b", "error executing console command:\n t_s a b\n"},
      {"t_c", "t_c \"c\"\n"},
      {"t_c \" \";t_c", "t_c \" \"\n"},
      {"t_c '\"';t_c", "t_c \"\\\"\"\n"},
      {"t_c \";\";t_c", "t_c \";\"\n"},
      {"t_c \"\xe9\";t_c", "t_c \"\xe9\"\n"},
      {"t_c ab", "error executing console command:\n t_c ab\n"},
      {"t_c toggle", "error executing console command:\n t_c toggle\n"},
      {"t_h", "t_h 0x0000ff\n"},
      {"t_h 0x1234567;t_h", "t_h 0x1234567\n"},
      {"con_bufmaxsize 0x1000_0000;con_bufmaxsize", "con_bufmaxsize 268435456\n"},
      {"con_bufmaxsize 1 2;con_bufmaxsize", "error executing console command:\n con_bufmaxsize 1 2\ncon_bufmaxsize 268435456\n"},
      {"con_bufmaxsize 262144", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(contest::run(c.cmd), c.out) << c.cmd;
  // Looks at the bound objects themselves, to show that the commands changed them and not just the
  // printed text. The string holds a real tab and semicolon; the escapes belong to the display
  // only.
  EXPECT_EQ(tu, 1u);
  EXPECT_EQ(ts, "a\tb;c");
  EXPECT_EQ(th, 0x1234567u);
}

TEST_F(ConVars, ValueAccessors) {
  static float f = 0;
  static char c = 'A';
  static std::string s = "x";
  auto *vf = qz::conRegVar(f, "t_acc_f", "");
  auto *vc = qz::conRegVar(c, "t_acc_c", "");
  auto *vs = qz::conRegVar(s, "t_acc_s", "");
  // A float variable can hold NaN: its integer reading is 0 and its text is "nan".
  vf->setDoubleValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(vf->intVal(), 0);
  EXPECT_EQ(vf->strVal(), "nan");
  vf->setIntValue(-1, true);  // read as unsigned
  EXPECT_FLOAT_EQ(f, 18446744073709551615.0f);
  EXPECT_EQ(vc->intVal(), 65);
  // A char keeps only the low byte: 0x142 leaves 0x42, which is 'B'. The huge double below ends
  // with all bits set, hence 0xFF.
  vc->setIntValue(0x142, false);
  EXPECT_EQ(c, 'B');
  vc->setDoubleValue(1e300);
  EXPECT_EQ(static_cast<unsigned char>(c), 0xFF);
  // The flag chooses how a string variable spells the integer. With true, -7 is written as is;
  // with false, the same bits are read as unsigned, giving 2^64 - 7.
  vs->setIntValue(-7, true);
  EXPECT_EQ(s, "-7");
  vs->setIntValue(-7, false);
  EXPECT_EQ(s, "18446744073709551609");
  vs->setDoubleValue(0.5);
  EXPECT_EQ(s, "0.5");
  EXPECT_TRUE(vs->isString());
  EXPECT_FALSE(vf->isString());
  // A string variable answers NaN as a double even though its text, "0.5", looks like a number.
  EXPECT_TRUE(std::isnan(vs->doubleVal()));
  static int32_t i = 0;
  auto *vi = qz::conRegVar(i, "t_acc_i", "");
  // The two setters treat large values differently. A double is rounded and held at the limits of
  // int32_t, so 1e20 becomes the maximum. An integer is cut to its low 32 bits, so 0x1FFFFFFFF
  // becomes -1.
  vi->setDoubleValue(1e20);
  EXPECT_EQ(i, std::numeric_limits<int32_t>::max());
  vi->setDoubleValue(-2.5);
  EXPECT_EQ(i, -3);
  vi->setIntValue(0x1FFFFFFFFll, true);
  EXPECT_EQ(i, -1);
}

// The variable takes a name in either case or a number from 0 to 2 in the usual notations, so 0b10
// selects stderr. It cannot be toggled. Refused commands leave the previous choice standing.
TEST_F(ConVars, ConsoleDump) {
  struct Case {
    const char *cmd;
    const char *out;
  } cases[] = {
      {"console_dump", "console_dump none\n"},
      {"console_dump STDERR;console_dump", "console_dump stderr\n"},
      {"console_dump 1;console_dump", "console_dump stdout\n"},
      {"console_dump 0b10;console_dump", "console_dump stderr\n"},
      {"console_dump -0;console_dump", "console_dump none\n"},
      {"console_dump 3", "error executing console command:\n console_dump 3\n"},
      {"console_dump -0x", "error executing console command:\n console_dump -0x\n"},
      {"console_dump \"\"", "error executing console command:\n console_dump \"\"\n"},
      {"console_dump 2x", "error executing console command:\n console_dump 2x\n"},
      {"console_dump 99999999999999999999999", "error executing console command:\n console_dump 99999999999999999999999\n"},
      {"console_dump toggle", "error executing console command:\n console_dump toggle\n"},
      {"console_dump ?", "console_dump -- dump console output (none, stdout, stderr)\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(contest::run(c.cmd), c.out) << c.cmd;
  qz::ConVarBase *v = qz::conFindVar("console_dump");
  // The setters are called directly, not through the queue, so the capture is made by hand. A bad
  // value here gives a message naming the value and the variable, unlike the general error for a
  // bad command.
  contest::Capture cap;
  v->setIntValue(5, true);
  // The message shows -1 as its unsigned 64-bit value, despite the signed flag.
  v->setIntValue(-1, true);
  // A fraction is refused, not rounded: 1.5 does not select target 2.
  v->setDoubleValue(1.5);
  v->setStrValue("bogus");
  v->setStrValue("stderr");
  EXPECT_EQ(v->strVal(), "stderr");
  v->setStrValue("none");
  EXPECT_EQ(cap.text(),
            "invalid enum value '5' for variable 'console_dump'\n"
            "invalid enum value '18446744073709551615' for variable 'console_dump'\n"
            "invalid enum value '1.5' for variable 'console_dump'\n"
            "invalid enum value 'bogus' for variable 'console_dump'\n");
}

TEST_F(ConVars, ReadOnlyAndHooks) {
  static uint32_t ro = 9;
  qz::conRegVar(ro, "t_ro", "read only", qz::ConVarAttr::ReadOnly);
  // Writing to a read-only variable fails silently. Neither the assignment nor the toggle prints
  // anything, and only the final query answers.
  EXPECT_EQ(contest::run("t_ro 1;t_ro toggle;t_ro"), "t_ro 9\n");
  EXPECT_EQ(contest::run("t_ro ?"), "t_ro -- read only\n");
  static int32_t later = 1;
  qz::conRegVar(later, "t_later", "");
  contest::run("t_later 2");
  // The protection can be added after registration; the value assigned before it, 2, stays.
  qz::conSetVarReadOnly("t_later");
  qz::conSetVarReadOnly("echo");  // not a variable: nothing happens
  EXPECT_EQ(contest::run("t_later 3;t_later"), "t_later 2\n");
  EXPECT_EQ(later, 2);
  EXPECT_TRUE(qz::conFindVar("t_later")->isReadOnly());
  EXPECT_FALSE(qz::conFindVar("t_later")->isUserVar());

  static int32_t hooked = 0;
  auto *v = qz::conRegVar(hooked, 0, 50, "t_hook", "");
  std::string log;
  // Runs before the assignment with the argument text, surrounding spaces removed. Returning false
  // cancels the change, so for "13" neither of the other hooks runs and the value stays at 50.
  v->beforeChange = [&](qz::ConVarBase &, std::string_view a) {
    log += "before(" + std::string(a) + ")";
    return a != "13";
  };
  // Receives the old value and the one actually stored, after clamping. The before and after hooks
  // get the text instead, which is why 99 appears in them while this one reports 50.
  v->onChanged = [&](qz::ConVar<int32_t> &, int32_t o, int32_t n) { log += "changed(" + std::to_string(o) + "," + std::to_string(n) + ")"; };
  v->afterChange = [&](qz::ConVarBase &, std::string_view a) { log += "after(" + std::string(a) + ")"; };
  contest::run("t_hook  99 ");
  EXPECT_EQ(log, "before(99)changed(0,50)after(99)");
  log.clear();
  contest::run("t_hook 13");
  EXPECT_EQ(log, "before(13)");
  EXPECT_EQ(hooked, 50);
  log.clear();
  // A toggle passes through the same three hooks, with the word itself as the argument text.
  contest::run("t_hook toggle");
  EXPECT_EQ(log, "before(toggle)changed(50,0)after(toggle)");
  log.clear();
  contest::run("t_hook 0");
  EXPECT_EQ(log, "before(0)changed(0,0)after(0)");  // hooks run for an unchanged value too
}

// The change hook sees the value before the assignment, whatever it was.
TEST_F(ConVars, ChangeHookGetsTheOldValue) {
  static uint32_t u = 5;
  static float f = 1.5f;
  static std::string s = "before";
  static bool b = true;
  std::string log;
  // One generic lambda serves all four types by streaming the values; bools therefore appear as 1
  // and 0.
  auto note = [&](const auto &o, const auto &n) {
    std::ostringstream t;
    t << o << "->" << n << ";";
    log += t.str();
  };
  qz::conRegVar(u, "t_old_u", "")->onChanged = [&](qz::ConVar<uint32_t> &, uint32_t o, uint32_t n) { note(o, n); };
  qz::conRegVar(f, "t_old_f", "")->onChanged = [&](qz::ConVar<float> &, float o, float n) { note(o, n); };
  qz::conRegVar(s, "t_old_s", "")->onChanged = [&](qz::ConVar<std::string> &, std::string o, std::string n) { note(o, n); };
  qz::conRegVar(b, "t_old_b", "")->onChanged = [&](qz::ConVar<bool> &, bool o, bool n) { note(o, n); };
  // The second change to t_old_u must report 9, the result of the first, and not the initial 5.
  contest::run("t_old_u 9;t_old_u 12;t_old_f 2.5;t_old_s after;t_old_b ona;t_old_b toggle");
  EXPECT_EQ(log, "5->9;9->12;1.5->2.5;before->after;1->0;0->1;");
}

TEST_F(ConVars, GetterSetterSetting) {
  static uint32_t backing = 4;
  // The variable has no bound object; reads and writes go through the two functions. Multiplying
  // by 10 in the getter alone makes that visible: 7 is stored as 7 and read back as 70.
  qz::conRegVarGetSet(
      "t_gs", "get/set", [](qz::ConVar<uint32_t> &) { return backing * 10; },
      [](qz::ConVar<uint32_t> &, uint32_t v) { backing = v; });
  EXPECT_EQ(contest::run("t_gs"), "t_gs 40\n");
  EXPECT_EQ(contest::run("t_gs 7;t_gs"), "t_gs 70\n");
  EXPECT_EQ(backing, 7u);
  EXPECT_EQ(qz::conRegVarGetSet("", "no name", [](qz::ConVar<uint32_t> &) { return 0u; },
                                [](qz::ConVar<uint32_t> &, uint32_t) {}),
            nullptr);
}

TEST_F(ConVars, MissingGetterOrSetterStopsTheProgram) {
  // The statement runs in a child process, so its exit with status 1 does not end the test run.
  // The text is matched against what the child wrote to standard error.
  EXPECT_EXIT(qz::conRegVarGetSet("t_bad", "", nullptr, [](qz::ConVar<uint32_t> &, uint32_t) {}),
              ::testing::ExitedWithCode(1), "cmdcon: both getter and setter should be defined for convar");
}

// The rows follow t_uv from creation through removal, then check that removing it again is
// reported. Variables and commands share one set of names, so "echo" cannot be created. Removal
// tells apart an unknown name, a command, and a variable the user did not create. In the last row
// the escapes are decoded before use: "i\x6et" is the type int and "t_\x64ec" the name t_dec.
TEST_F(ConVars, UserVariables) {
  struct Case {
    const char *cmd;
    const char *out;
  } cases[] = {
      {"uvar_create ?", "uvar_create -- create user convar: userconvar \"<type> <name>\"; type is <int|str|bool|float|double>\n"},
      {"uvar_remove ?", "uvar_remove -- remove user convar: killuserconvar \"<name>\"\n"},
      {"uvar_create", ""},
      {"uvar_create int", ""},
      {"uvar_create int \"\"", ""},
      {"uvar_create str t_uv;t_uv hello;t_uv", "t_uv \"hello\"\n"},
      {"uvar_create int t_uv", "console variable 't_uv' already exists\n"},
      {"uvar_create int echo", "console variable 'echo' already exists\n"},
      {"uvar_create long t_x", "can't create console variable 't_x' of unknown type 'long'\n"},
      {"uvar_create float t_uf;t_uf;echo $t_uf", "t_uf nan\nnan\n"},
      {"uvar_create double t_ud;t_ud 2;t_ud", "t_ud 2\n"},
      {"uvar_create bool t_ub;t_ub toggle;t_ub", "t_ub tan\n"},
      {"uvar_create int t_ui;t_ui 0b101;t_ui", "t_ui 5\n"},
      {"uvar_remove t_uv;t_uv", "command \"t_uv\" not found\n"},
      {"uvar_remove t_uv", "console variable 't_uv' doesn't exist\n"},
      {"uvar_remove echo", "console command 'echo' is not a var\n"},
      {"uvar_remove r_conhistmax", "console command 'r_conhistmax' is not a uservar\n"},
      {"uvar_remove", ""},
      {"uvar_remove \"\"", ""},
      {"uvar_create \"i\\x6et\" \"t_\\x64ec\";t_dec 3;t_dec", "t_dec 3\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(contest::run(c.cmd), c.out) << c.cmd;
  // ASSERT stops the test here, as the next line dereferences the result.
  ASSERT_NE(qz::conFindVar("t_ui"), nullptr);
  EXPECT_TRUE(qz::conFindVar("t_ui")->isUserVar());
  // Counting the names shows that removal also takes the entry out of the sorted list, and takes
  // out just one.
  const size_t n = qz::conSortedNames().size();
  contest::run("uvar_remove t_ui");
  EXPECT_EQ(qz::conSortedNames().size(), n - 1);
}

}  // namespace
