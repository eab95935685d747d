// Keys typed ahead of typed text, taken as the terminal's own mode would.
#include "console/type_ahead.h"  // internal: the type-ahead under test

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A terminal's usual own mode: lines with erasing, CR read as LF, echo with
// control keys shown as ^X, UTF-8 characters erased whole.
struct termios UsualMode() {
  // Zeroed first, so that each flag and control character not set below is off. ISIG is on, yet no
  // key is given for interrupt or quit.
  struct termios mode {};
  mode.c_iflag = ICRNL | IUTF8;
  mode.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ISIG;
  mode.c_cc[VEOF] = 0x04;
  mode.c_cc[VERASE] = 0x7f;
  mode.c_cc[VKILL] = 0x15;
  mode.c_cc[VEOL] = 0;  // disabled
  mode.c_cc[VEOL2] = 0;
  return mode;
}

// One row of the table: Keys and Mode go in, the other four are what must come out. Used counts
// the bytes taken from Keys, even those that leave nothing in Text, such as an erased letter and
// the erase key itself. Ended tells the end of text from a read that merely stopped.
struct TypeAheadCase {
  const char* Name;
  std::string Keys;
  struct termios Mode;
  std::string Text;
  size_t Used;
  bool Ended;
  std::string Echo;
};

// The usual mode with input flags set and cleared, local flags set and
// cleared.
struct termios Changed(tcflag_t iflagOn, tcflag_t iflagOff, tcflag_t lflagOn, tcflag_t lflagOff) {
  struct termios mode = UsualMode();
  // Flags are set before others are cleared, so one named in both arguments ends up cleared; one
  // named in neither stays as in the usual mode.
  mode.c_iflag = (mode.c_iflag | iflagOn) & ~iflagOff;
  mode.c_lflag = (mode.c_lflag | lflagOn) & ~lflagOff;
  return mode;
}

// The character ends a line as LF does and stays in the text: with ';' the keys "ab;cd" give "ab;"
// and leave "cd" untaken.
struct termios WithEndOfLine(cc_t c) {
  struct termios mode = UsualMode();
  mode.c_cc[VEOL] = c;
  return mode;
}

// In "a\xc3\xa7\x7f\r" five bytes are used but two are left, "a\n": the one erase takes both bytes
// of the letter, and one column on the screen. Key 0x04 sets Ended only on an empty line; after
// "ab" it is used up, as the third key, and hands over "ab".
std::vector<TypeAheadCase> Cases() {
  const struct termios usual = UsualMode();
  // Some keys are in octal because the letter behind them is a hex digit, which \x would swallow.
  // Strings holding a zero byte need their length given, or they would end there.
  return {
      {"OneLine", "um dois\r", usual, "um dois\n", 8, false, "um dois\r\n"},
      {"OneLineAtATime", "um\rdois\r", usual, "um\n", 3, false, "um\r\n"},
      {"LineFeedEndsALineToo", "um\ndois", usual, "um\n", 3, false, "um\r\n"},
      {"CutLineIsTakenAsItStands", "um do", usual, "um do", 5, false, "um do"},
      {"EraseOne", "ab\177c\r", usual, "ac\n", 5, false, "ab\b \bc\r\n"},
      {"EraseOnEmptyLine", "\177a", usual, "a", 2, false, "a"},
      {"EraseUtf8Whole", "a\xc3\xa7\x7f\r", usual, "a\n", 5, false, "a\xc3\xa7\b \b\r\n"},
      {"EraseControlShownInTwoColumns", "a\x01\x7f", usual, "a", 3, false, "a^A\b \b\b \b"},
      {"KillTheLine", "ab\025cd\r", usual, "cd\n", 6, false, "ab\b \b\b \bcd\r\n"},
      {"EndOfTextOnEmptyLine", "\x04rest", usual, "", 1, true, ""},
      {"EndOfTextEndsTheRead", "ab\004cd", usual, "ab", 3, false, "ab"},
      {"ControlKeysAreText", "a\x02\x1b[A\r", usual, "a\x02\x1b[A\n", 6, false, "a^B^[[A\r\n"},
      {"NoEcho", "ab\177c\r", Changed(0, 0, 0, ECHO), "ac\n", 5, false, ""},
      {"EchoOnlyLineEnds", "ab\r", Changed(0, 0, ECHONL, ECHO), "ab\n", 3, false, "\r\n"},
      {"ControlKeysShownRaw", "a\x02\r", Changed(0, 0, 0, ECHOCTL), "a\x02\n", 3, false, "a\x02\r\n"},
      {"CrIgnored", "a\rb\n", Changed(IGNCR, 0, 0, 0), "ab\n", 4, false, "ab\r\n"},
      {"CrKeptWithoutMapping", "a\rb\n", Changed(0, ICRNL, 0, 0), "a\rb\n", 4, false, "a^Mb\r\n"},
      {"LfMappedToCr", "a\nb\r", Changed(INLCR, 0, 0, 0), "a\rb\n", 4, false, "a^Mb\r\n"},
      {"KillEchoedWithoutErasing", "ab\025c\r", Changed(0, 0, 0, ECHOKE | ECHOE), "c\n", 5, false, "ab^U\r\nc\r\n"},
      {"EndOfLineCharacter", "ab;cd", WithEndOfLine(';'), "ab;", 3, false, "ab;"},
      {"DisabledCharactersAreText", std::string("a\0b\r", 4), usual, std::string("a\0b\n", 4), 4, false, "a^@b\r\n"},
      // Without lines the keys are text as they come.
      {"NotLines", "ab\x7f\x04\rc", Changed(0, 0, 0, ICANON), "ab\x7f\x04\nc", 6, false, "ab^?^D\r\nc"},
  };
}

class TypeAheadTest : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(TypeAheadTest, TakesKeysAsTheTerminalWould) {
  const TypeAheadCase& c = GetParam();
  uint8_t text[64];
  // The call is given no size for the echo, so the caller must provide room in proportion to the
  // keys.
  std::vector<char> echo(c.Keys.size() * kTypeAheadEchoPerKey + 2);
  TypeAhead got = TakeTypeAhead(reinterpret_cast<const uint8_t*>(c.Keys.data()), c.Keys.size(), c.Mode, text,
                                sizeof text, echo.data());
  // Built from pointer and length, since the text may hold a zero byte and nothing here relies on
  // one ending it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), got.Got), c.Text);
  EXPECT_EQ(got.Used, c.Used);
  EXPECT_EQ(got.Ended, c.Ended);
  EXPECT_EQ(std::string(echo.data(), got.EchoLength), c.Echo);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypeAheadTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TypeAheadCase>& info) {
                           // The names become part of the test names, so each must be unique and
                           // made of letters, digits or underscores.
                           return std::string(info.param.Name);
                         });

// Six keys meet room for three: the last three must be neither counted as used nor echoed, so that
// a later read can still take them.
TEST(TypeAhead, StopsWhenTheTextIsFull) {
  uint8_t text[3];
  char echo[8 * 6 + 2];
  const std::string keys = "abcdef";
  TypeAhead got =
      TakeTypeAhead(reinterpret_cast<const uint8_t*>(keys.data()), keys.size(), UsualMode(), text, sizeof text, echo);
  EXPECT_EQ(got.Got, 3u);
  EXPECT_EQ(got.Used, 3u);
  EXPECT_EQ(std::string(echo, got.EchoLength), "abc");
}

// The heaviest echo per key: a control key shown as ^X and erased again.
TEST(TypeAhead, EchoStaysWithinItsBound) {
  std::string keys;
  // Each pair echoes 8 bytes: two for ^A, then "\b \b" twice, as two columns are wiped. No line
  // end comes, so one call takes all 2000 keys.
  for (int i = 0; i < 1000; ++i) keys += "\x01\x7f";
  // Room for every key as if none were erased, so that a full text cannot end the call early.
  std::vector<uint8_t> text(keys.size());
  std::vector<char> echo(keys.size() * kTypeAheadEchoPerKey + 2);
  TypeAhead got = TakeTypeAhead(reinterpret_cast<const uint8_t*>(keys.data()), keys.size(), UsualMode(), text.data(),
                                text.size(), echo.data());
  EXPECT_EQ(got.Used, keys.size());
  EXPECT_EQ(got.Got, 0u);
  EXPECT_LE(got.EchoLength, echo.size());
  EXPECT_EQ(got.EchoLength, 1000u * 8);
}

}  // namespace
