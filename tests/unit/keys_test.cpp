// The key decoder: terminal byte sequences to PC-style keys.
#include "console/keys.h"  // internal: the key decoder under test

#include <gtest/gtest.h>

#include <string>

#include "tests/lib/hex.h"
#include "tests/lib/utf8.h"

namespace {

// One row of the decoding table: the input, and the key it must give. When Used is 0 the fields
// from Kind on are not compared.
struct KeyCase {
  const char* Name;
  std::string Bytes;
  // True when no more bytes will come, so the decoder must settle for what it has instead of
  // waiting.
  bool Final;
  size_t Used;  // 0: incomplete, more bytes wanted
  KeyKind Kind;
  uint8_t Code;
  // Compared for extended keys only; the other kinds are checked by Char instead.
  uint8_t Scan;
  std::string Char;  // the bytes of a character key
};

// A character key's Code is the first of its bytes, so the two bytes c3 a3 give 0xc3. The code is
// read before ch is moved away, and ch must not be empty.
KeyCase Char(const char* name, std::string bytes, size_t used, std::string ch) {
  uint8_t code = static_cast<uint8_t>(ch[0]);
  return {name, std::move(bytes), false, used, kKeyChar, code, 0, std::move(ch)};
}
// A control key takes one byte whatever follows it. Esc followed by x is therefore the Esc key
// with the x left for the next call, and a sequence cut short at the end of input gives up only
// its Esc.
KeyCase Control(const char* name, std::string bytes, bool final, uint8_t code) {
  return {name, std::move(bytes), final, 1, kKeyControl, code, 0, std::string(1, static_cast<char>(code))};
}
// The size is saved first, because the row's initializers run from left to right and bytes has
// been moved from by the time Used is set.
KeyCase Extended(const char* name, std::string bytes, uint8_t scan) {
  size_t used = bytes.size();
  return {name, std::move(bytes), false, used, kKeyExtended, 0, scan, ""};
}
// Extra bytes behind a whole sequence are left for the next key.
KeyCase ExtendedThen(const char* name, std::string bytes, std::string rest, uint8_t scan) {
  // Used counts the sequence without the rest: Esc [ A followed by x must take 3 of the 4 bytes.
  size_t used = bytes.size();
  return {name, bytes + rest, false, used, kKeyExtended, 0, scan, ""};
}
// The test returns as soon as it has seen that Used is 0, so the kind and codes given here are not
// compared.
KeyCase Incomplete(const char* name, std::string bytes) {
  return {name, std::move(bytes), false, 0, kKeyChar, 0, 0, ""};
}
// A byte that begins no whole character becomes a key of its own, and those after it are decoded
// afresh: e2 82 at the end of input takes one byte with Code 0xe2 and leaves 82. The first byte is
// copied out before bytes is moved.
KeyCase Stray(const char* name, std::string bytes, bool final) {
  std::string ch = bytes.substr(0, 1);
  return {name, std::move(bytes), final, 1, kKeyChar, static_cast<uint8_t>(ch[0]), 0, ch};
}

// Kept apart from the text that follows it because a hex escape swallows every hex digit after it.
// The same rule is why some rows below join "\xc3" and "a" as two strings.
const std::string kEsc = "\x1b";

std::vector<KeyCase> KeyCases() {
  // Several inputs stand here twice, with Final false and then true: Esc [ 1 5 waits in the first
  // row and is a plain Esc in the second. Modifiers do not change the key, so Esc [ 1 ; 5 A is the
  // same Up as Esc [ A. The numbers before a tilde have gaps, so the scan code is not a fixed
  // distance from them: 15 gives 63 but 17 gives 64.
  return {
      Char("Letter", "a", 1, "a"),
      Char("LetterThenMore", "ab", 1, "a"),
      Char("Blank", " ", 1, " "),
      Char("Tilde", "~", 1, "~"),
      Char("Digit", "7", 1, "7"),
      Control("Enter", "\r", false, '\r'),
      Control("LineFeed", "\n", false, '\n'),
      Control("Tab", "\t", false, '\t'),
      Control("CtrlA", "\x01", false, 0x01),
      Control("CtrlC", "\x03", false, 0x03),
      Control("CtrlH", "\x08", false, 0x08),
      Control("CtrlS", "\x13", false, 0x13),
      Control("Nul", std::string(1, '\0'), false, 0),
      Control("Delete", "\x7f", false, 0x7f),
      Control("UnitSeparator", "\x1f", false, 0x1f),
      // Esc alone waits for what may follow, unless nothing more is coming.
      Incomplete("LoneEsc", kEsc),
      Control("LoneEscFinal", kEsc, true, 0x1b),
      Control("EscThenLetter", kEsc + "x", false, 0x1b),
      Control("EscThenEsc", kEsc + kEsc, false, 0x1b),
      Control("EscThenEnter", kEsc + "\r", false, 0x1b),
      Incomplete("CsiOpen", kEsc + "["),
      Control("CsiOpenFinal", kEsc + "[", true, 0x1b),
      Incomplete("Ss3Open", kEsc + "O"),
      Control("Ss3OpenFinal", kEsc + "O", true, 0x1b),
      Incomplete("CsiParameterOnly", kEsc + "[1"),
      Incomplete("CsiModifierOnly", kEsc + "[1;5"),
      Control("CsiModifierOnlyFinal", kEsc + "[1;5", true, 0x1b),
      Incomplete("TildeCut", kEsc + "[15"),
      Control("TildeCutFinal", kEsc + "[15", true, 0x1b),
      Incomplete("LinuxF1Cut", kEsc + "[["),
      Control("LinuxF1CutFinal", kEsc + "[[", true, 0x1b),
      Control("CsiBrokenByControl", kEsc + "[1\x03", false, 0x1b),
      Extended("Up", kEsc + "[A", kScanUp),
      Extended("Down", kEsc + "[B", kScanDown),
      Extended("Right", kEsc + "[C", kScanRight),
      Extended("Left", kEsc + "[D", kScanLeft),
      Extended("AppUp", kEsc + "OA", kScanUp),
      Extended("AppDown", kEsc + "OB", kScanDown),
      Extended("AppRight", kEsc + "OC", kScanRight),
      Extended("AppLeft", kEsc + "OD", kScanLeft),
      ExtendedThen("UpThenLetter", kEsc + "[A", "x", kScanUp),
      ExtendedThen("AppUpThenEsc", kEsc + "OA", kEsc, kScanUp),
      Extended("CtrlUp", kEsc + "[1;5A", kScanUp),
      Extended("ShiftDown", kEsc + "[1;2B", kScanDown),
      Extended("AltRight", kEsc + "[1;3C", kScanRight),
      Extended("HomeCsi", kEsc + "[H", kScanHome),
      Extended("HomeSs3", kEsc + "OH", kScanHome),
      Extended("HomeTilde1", kEsc + "[1~", kScanHome),
      Extended("HomeTilde7", kEsc + "[7~", kScanHome),
      Extended("EndCsi", kEsc + "[F", kScanEnd),
      Extended("EndSs3", kEsc + "OF", kScanEnd),
      Extended("EndTilde4", kEsc + "[4~", kScanEnd),
      Extended("EndTilde8", kEsc + "[8~", kScanEnd),
      Extended("CtrlHome", kEsc + "[1;5H", kScanHome),
      Extended("Insert", kEsc + "[2~", kScanIns),
      Extended("DeleteKey", kEsc + "[3~", kScanDel),
      Extended("ShiftDelete", kEsc + "[3;2~", kScanDel),
      Extended("PageUp", kEsc + "[5~", kScanPgUp),
      Extended("PageDown", kEsc + "[6~", kScanPgDn),
      Extended("CtrlPageDown", kEsc + "[6;5~", kScanPgDn),
      Extended("F1Ss3", kEsc + "OP", 59),
      Extended("F2Ss3", kEsc + "OQ", 60),
      Extended("F3Ss3", kEsc + "OR", 61),
      Extended("F4Ss3", kEsc + "OS", 62),
      Extended("ShiftF1", kEsc + "[1;2P", 59),
      Extended("F1Tilde", kEsc + "[11~", 59),
      Extended("F2Tilde", kEsc + "[12~", 60),
      Extended("F3Tilde", kEsc + "[13~", 61),
      Extended("F4Tilde", kEsc + "[14~", 62),
      Extended("F5", kEsc + "[15~", 63),
      Extended("F6", kEsc + "[17~", 64),
      Extended("F7", kEsc + "[18~", 65),
      Extended("F8", kEsc + "[19~", 66),
      Extended("F9", kEsc + "[20~", 67),
      Extended("F10", kEsc + "[21~", 68),
      Extended("F11", kEsc + "[23~", kScanF11),
      Extended("F12", kEsc + "[24~", kScanF12),
      Extended("CtrlF5", kEsc + "[15;5~", 63),
      Extended("LinuxF1", kEsc + "[[A", 59),
      Extended("LinuxF2", kEsc + "[[B", 60),
      Extended("LinuxF3", kEsc + "[[C", 61),
      Extended("LinuxF4", kEsc + "[[D", 62),
      Extended("LinuxF5", kEsc + "[[E", 63),
      // Whole sequences that stand for no PC key are taken whole and mean
      // nothing, so that their tail is not typed as text.
      Extended("UnknownTilde", kEsc + "[99~", kScanNone),
      Extended("HugeParameter", kEsc + "[99999999999999999999~", kScanNone),
      Extended("ShiftTab", kEsc + "[Z", kScanNone),
      Extended("PrivateParameter", kEsc + "[?1;2c", kScanNone),
      // UTF-8: one key of all its bytes.
      Char("TwoByteChar", "\xc3\xa3", 2, "\xc3\xa3"),
      Char("TwoByteCharThenMore", "\xc3\xa3x", 2, "\xc3\xa3"),
      Char("ThreeByteChar", "\xe2\x82\xac", 3, "\xe2\x82\xac"),
      Char("ThreeByteWideChar", "\xe4\xb8\xad", 3, "\xe4\xb8\xad"),
      Char("FourByteChar", "\xf0\x9f\x98\x80", 4, "\xf0\x9f\x98\x80"),
      Char("FourByteCharThenMore", "\xf0\x9f\x98\x80\xc3\xa3", 4, "\xf0\x9f\x98\x80"),
      Incomplete("TwoByteCut", "\xc3"),
      Incomplete("ThreeByteCutAfterOne", "\xe2"),
      Incomplete("ThreeByteCutAfterTwo", "\xe2\x82"),
      Incomplete("FourByteCutAfterThree", "\xf0\x9f\x98"),
      Stray("TwoByteCutFinal", "\xc3", true),
      Stray("ThreeByteCutFinal", "\xe2\x82", true),
      Stray("FourByteCutFinal", "\xf0\x9f\x98", true),
      Stray("LeadThenAscii", std::string("\xc3") + "a", false),
      Stray("LeadThenAsciiInThree", std::string("\xe2\x82") + "a", false),
      Stray("LeadThenLead", "\xe2\xc3\xa3", false),
      Stray("StrayContinuation", "\x80", false),
      Stray("StrayContinuationFinal", "\xbf", true),
      Stray("StrayContinuationThenAscii", std::string("\x80") + "a", false),
      Stray("ByteFF", "\xff", false),
      Stray("OverlongLead", "\xc0\x80", false),
  };
}

class DecodeKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKeyTest, Decodes) {
  const KeyCase& c = GetParam();
  Key key{};
  // Filled beforehand so that a field the decoder leaves alone shows up: no row expects the code
  // 0xee, and extended keys must have theirs set to 0. A control or extended row likewise fails if
  // Kind is not written.
  key.Kind = kKeyChar;
  key.Code = 0xee;
  // The length is passed along with the pointer, so the row whose only byte is zero is still one
  // byte of input.
  size_t used = DecodeKey(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(), c.Final, key);
  ASSERT_EQ(used, c.Used);
  // With more bytes wanted there is no key yet, so its fields say nothing.
  if (used == 0) return;
  EXPECT_EQ(key.Kind, c.Kind);
  EXPECT_EQ(key.Code, c.Code);
  if (c.Kind == kKeyExtended) {
    EXPECT_EQ(key.Scan, c.Scan);
  } else {
    // Checked with an assertion that stops the test, because the next line reads key.Length bytes
    // out of the key.
    ASSERT_EQ(key.Length, c.Char.size());
    EXPECT_EQ(std::string(key.Bytes, key.Length), c.Char);
  }
}

// The row's name becomes part of the test's name, so GoogleTest needs each to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, DecodeKeyTest, ::testing::ValuesIn(KeyCases()),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.Name); });

// Zero bytes give 0 even when the input is final, unlike a lone Esc, which then becomes a key. A
// caller therefore cannot take 0 to mean only that a sequence was cut.
TEST(DecodeKey, NothingIsNoKey) {
  Key key{};
  EXPECT_EQ(DecodeKey(nullptr, 0, false, key), 0u);
  EXPECT_EQ(DecodeKey(nullptr, 0, true, key), 0u);
}

// The same sequence however it arrives: a prefix is incomplete, not some
// other key.
TEST(DecodeKey, PrefixesOfSequencesWaitForTheRest) {
  const std::string sequences[] = {"\x1b[1;5A", "\x1b[24~", "\x1bOP", "\x1b[[E", "\xf0\x9f\x98\x80", "\xe2\x82\xac"};
  for (const std::string& s : sequences) {
    // Each proper prefix is tried, from one byte to all but the last: the six bytes of Esc [ 1 ; 5
    // A give five cuts, and each must return 0 while the input is not final.
    for (size_t n = 1; n < s.size(); ++n) {
      Key key{};
      EXPECT_EQ(DecodeKey(reinterpret_cast<const uint8_t*>(s.data()), n, false, key), 0u)
          << testing::PrintToString(s) << " cut to " << n;
    }
    Key key{};
    EXPECT_EQ(DecodeKey(reinterpret_cast<const uint8_t*>(s.data()), s.size(), false, key), s.size());
  }
}

// A stream of keys, decoded one after the other as the console does.
TEST(DecodeKey, StreamOfKeys) {
  // 17 bytes that make 8 keys, which start at offsets 0, 1, 4, 6, 9, 10, 11 and 16. A wrong size
  // for one key shifts all that follow.
  const std::string bytes = "a\x1b[A\xc3\xa3\x1bOP\r\x7f\x1b[15~z";
  struct Want {
    KeyKind Kind;
    uint8_t Code;
    uint8_t Scan;
  };
  // The two-byte character is listed by its first byte, 0xc3. Scan is compared for extended keys
  // only, so its 0 in the other rows is not checked.
  const Want wants[] = {{kKeyChar, 'a', 0},    {kKeyExtended, 0, kScanUp}, {kKeyChar, 0xc3, 0},
                        {kKeyExtended, 0, 59}, {kKeyControl, '\r', 0},     {kKeyControl, 0x7f, 0},
                        {kKeyExtended, 0, 63}, {kKeyChar, 'z', 0}};
  size_t at = 0;
  for (const Want& w : wants) {
    Key key{};
    size_t used = DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at, false, key);
    // A result of 0 would leave the offset where it is and match the same bytes against the next
    // key wanted, so the test stops here.
    ASSERT_GT(used, 0u) << "at " << at;
    EXPECT_EQ(key.Kind, w.Kind) << "at " << at;
    EXPECT_EQ(key.Code, w.Code) << "at " << at;
    if (w.Kind == kKeyExtended) {
      EXPECT_EQ(key.Scan, w.Scan) << "at " << at;
    }
    at += used;
  }
  // The last key must end exactly at the end of the stream, with no byte left over or counted
  // twice.
  EXPECT_EQ(at, bytes.size());
}

// The first and last code point of each range of marks (no column) and of
// wide characters (two columns), and the one just outside each end.
TEST(CharWidth, EdgesOfEachRange) {
  // The outside widths are mostly 1, but two ranges touch: the marks end at U+FE2F and the wide
  // characters begin at U+FE30, so the first has 2 after it and the second 0 before it. U+303F
  // lies between two wide ranges and is the 1 on the inner side of both.
  const struct {
    uint32_t First;
    uint32_t Last;
    int Width;
    int Before;  // the width of First - 1
    int After;   // the width of Last + 1
  } ranges[] = {
      {0x0300, 0x036f, 0, 1, 1},   {0x1ab0, 0x1aff, 0, 1, 1},   {0x1dc0, 0x1dff, 0, 1, 1}, {0x200b, 0x200f, 0, 1, 1},
      {0x20d0, 0x20ff, 0, 1, 1},   {0xfe00, 0xfe0f, 0, 1, 1},   {0xfe20, 0xfe2f, 0, 1, 2}, {0x1100, 0x115f, 2, 1, 1},
      {0x2e80, 0x303e, 2, 1, 1},   {0x3040, 0xa4cf, 2, 1, 1},   {0xac00, 0xd7a3, 2, 1, 1}, {0xf900, 0xfaff, 2, 1, 1},
      {0xfe30, 0xfe4f, 2, 0, 1},   {0xff00, 0xff60, 2, 1, 1},   {0xffe0, 0xffe6, 2, 1, 1}, {0x1f300, 0x1f64f, 2, 1, 1},
      {0x1f900, 0x1f9ff, 2, 1, 1}, {0x20000, 0x3fffd, 2, 1, 1},
  };
  for (const auto& r : ranges) {
    const struct {
      uint32_t Cp;
      int Width;
    } points[] = {{r.First - 1, r.Before}, {r.First, r.Width}, {r.Last, r.Width}, {r.Last + 1, r.After}};
    for (const auto& p : points) {
      // CharWidth takes the bytes of a character, not its number, so each point is encoded first.
      std::string ch = Utf8Of(p.Cp);
      EXPECT_EQ(CharWidth(ch.data(), ch.size()), p.Width) << std::hex << "U+" << p.Cp;
    }
  }
  // U+303F, inside the wide range, is one column.
  std::string half = Utf8Of(0x303f);
  EXPECT_EQ(CharWidth(half.data(), half.size()), 1);
  // A stray byte and plain ASCII are one column.
  EXPECT_EQ(CharWidth("\xff", 1), 1);
  EXPECT_EQ(CharWidth("a", 1), 1);
}

// RFC 3629: only well-formed sequences are characters; every other byte is
// one of its own.
TEST(CharSize, WellFormedSequencesOnly) {
  // The second byte decides most of the edges. e0 9f bf would decode to U+07FF, which fits in two
  // bytes, so it counts as one stray byte, while e0 a0 80 is U+0800 and whole. In the same way ed
  // a0 80 would be U+D800, and f4 90 80 80 would be 0x110000, just past the last code point.
  const struct {
    std::string Bytes;
    size_t Size;
  } cases[] = {
      {"a", 1},
      {"\xc3\xa7", 2},
      {"\xe2\x82\xac", 3},
      {"\xf0\x90\x8c\xb0", 4},
      {"\xc2\x80", 2},
      {"\xdf\xbf", 2},
      {"\xc0\x80", 1},          // overlong
      {"\xc1\xbf", 1},          // overlong
      {"\xe0\x80\x80", 1},      // overlong
      {"\xe0\x9f\xbf", 1},      // overlong
      {"\xe0\xa0\x80", 3},      // U+0800
      {"\xed\x9f\xbf", 3},      // U+D7FF
      {"\xed\xa0\x80", 1},      // a surrogate
      {"\xed\xbf\xbf", 1},      // a surrogate
      {"\xee\x80\x80", 3},      // U+E000
      {"\xf0\x80\x80\x80", 1},  // overlong
      {"\xf0\x8f\xbf\xbf", 1},  // overlong
      {"\xf0\x90\x80\x80", 4},  // U+10000
      {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF
      {"\xf4\x90\x80\x80", 1},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 1},
      {"\xff", 1},
      {"\x80", 1},
      {"\xc3", 1},          // cut
      {"\xe2\x82", 1},      // cut
      {"\xf0\x90\x8c", 1},  // cut
      {"\xc3\x41", 1},
      {"\xe2\x82\x41", 1},
      {"\xf0\x90\x8c\xc3", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharSize(c.Bytes.data(), c.Bytes.size()), c.Size) << Hex(c.Bytes);
  }
  // A key waits for the rest of a sequence only while its bytes so far are
  // sound.
  const struct {
    std::string Bytes;
    size_t Used;  // 0: waits
  } prefixes[] = {{"\xe0\xa0", 0}, {"\xe0\x80", 1}, {"\xed\x9f", 0}, {"\xed\xa0", 1},     {"\xf0\x90", 0},
                  {"\xf0\x8f", 1}, {"\xf4\x8f", 0}, {"\xf4\x90", 1}, {"\xf0\x90\x80", 0}, {"\xc0", 1}};
  // CharSize calls a cut sequence one byte, but DecodeKey can ask for more, so e0 a0 returns 0
  // here. After e0 80 no third byte could make a character, so waiting would only hold up the key:
  // e0 is taken at once.
  for (const auto& p : prefixes) {
    Key key{};
    EXPECT_EQ(DecodeKey(reinterpret_cast<const uint8_t*>(p.Bytes.data()), p.Bytes.size(), false, key), p.Used)
        << Hex(p.Bytes);
  }
}

// Shown as U+FFFD in one column: stray bytes, the C1 controls and the
// bidirectional controls; their neighbours are what they are.
TEST(ShownAsReplacement, StrayBytesC1AndBidirectionalControls) {
  // Each range is tested at its ends and just outside them: 80 to 9f, 202a to 202e and 2066 to
  // 2069. U+FFFD itself is false, since it already is the character that would be shown.
  const struct {
    uint32_t Cp;
    bool Shown;
  } points[] = {{0x7f, false},   {0x80, true},   {0x9b, true},    {0x9f, true},    {0xa0, false},
                {0x2029, false}, {0x202a, true}, {0x202e, true},  {0x202f, false}, {0x2065, false},
                {0x2066, true},  {0x2069, true}, {0x206a, false}, {0xfffd, false}, {0x10ffff, false}};
  for (const auto& p : points) {
    // Encoded, U+0080 is the two bytes c2 80, a well-formed character; the lone byte 80 is a
    // separate case, tried further down.
    std::string ch = Utf8Of(p.Cp);
    EXPECT_EQ(ShownAsReplacement(ch.data(), ch.size()), p.Shown) << std::hex << "U+" << p.Cp;
    if (p.Shown) {
      // The width must be that of the U+FFFD that is drawn, or the columns counted would drift
      // from those on the screen.
      EXPECT_EQ(CharWidth(ch.data(), ch.size()), 1) << std::hex << "U+" << p.Cp;
    }
  }
  // Each is passed with a length of 1, so e0 and f4, which can begin a character, are cut here,
  // while 80 and bf are continuation bytes with nothing before them, and c0 and ff fit in no
  // character.
  for (const char* stray : {"\x80", "\xbf", "\xc0", "\xe0", "\xf4", "\xff"}) {
    EXPECT_TRUE(ShownAsReplacement(stray, 1)) << Hex(stray);
  }
  EXPECT_FALSE(ShownAsReplacement("a", 1));
}

}  // namespace
