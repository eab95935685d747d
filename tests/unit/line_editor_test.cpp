// The line editor, its text and what its echo leaves on a terminal.
#include "console/line_editor.h"  // internal: the line editor under test

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/screen_model.h"
#include "tests/lib/utf8.h"

namespace {

// The echo of every key goes to this terminal; what it cannot take fails
// the test, once: the terminal takes nothing after it.
void Feed(Screen& s, std::string_view bytes) {
  if (!s.Fault.empty()) return;
  FeedScreen(s, bytes);
  ASSERT_EQ(s.Fault, "") << "in " << testing::PrintToString(std::string(bytes));
}

// The keys of bytes, fed to the editor one by one, with the echo of each
// going to the screen at once.
struct Session {
  Screen Term;
  std::unique_ptr<LineState> Line;
  BoundedString Previous;
  LineResult Last;
};

// What the console keeps of a prompt: its text behind the last line end.
std::string_view PromptRow(std::string_view prompt) {
  size_t end = prompt.find_last_of("\r\n");
  return end == std::string_view::npos ? prompt : prompt.substr(end + 1);
}

Session StartSession(int columns, int rows, std::string_view prompt, std::string_view previous = "") {
  Session s{MakeScreen(columns, rows), std::make_unique<LineState>(), {}, kLineGoOn};
  Feed(s.Term, prompt);
  AssignString(s.Previous, previous);
  std::string_view row = PromptRow(prompt);
  StartLine(*s.Line, row, row.size(), columns);
  return s;
}

LineResult Apply(Session& s, const Key& key) {
  s.Line->EchoLength = 0;
  s.Last = EditLine(*s.Line, s.Previous, key);
  Feed(s.Term, std::string_view(s.Line->Echo, s.Line->EchoLength));
  return s.Last;
}

LineResult Type(Session& s, std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    Key key{};
    size_t used = DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at, true, key);
    EXPECT_GT(used, 0u);
    if (used == 0) break;
    Apply(s, key);
    at += used;
  }
  return s.Last;
}

std::string Text(const Session& s) { return std::string(View(s.Line->Text)); }

std::string Repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// n letters, a to z over and over.
std::string Letters(int n, char first = 'a') {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

// The rows that prompt and text make on a terminal of columns, when every
// character is one column wide.
std::vector<std::string> Layout(const std::vector<std::string>& chars, int columns) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i % columns == 0) rows.emplace_back();
    rows.back() += chars[i];
  }
  for (std::string& r : rows) {
    while (!r.empty() && r.back() == ' ') r.pop_back();
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::string> Chars(std::string_view text) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    size_t size = Utf8Size(text, i);
    chars.emplace_back(text.substr(i, size));
    i += size;
  }
  return chars;
}

// The screen shows prompt and text laid out from the top row, and the
// cursor stands behind the text.
void ExpectShows(const Session& s, std::string_view prompt, std::string_view text) {
  std::vector<std::string> chars = Chars(std::string(prompt) + std::string(text));
  EXPECT_EQ(Rows(s.Term), Layout(chars, s.Term.Columns));
  int n = static_cast<int>(chars.size());
  EXPECT_EQ(NextPlace(s.Term), (std::pair{n / s.Term.Columns, n % s.Term.Columns}));
}

const char kPrompt[] = "Nome do arquivo: ";

// Characters of 2, 3 and 4 bytes, one column wide, and two wide ones.
const std::string kCedilla = "\xc3\xa7";
const std::string kATilde = "\xc3\xa3";
const std::string kEuro = "\xe2\x82\xac";
const std::string kGothic = "\xf0\x90\x8c\xb0";
const std::string kZhong = "\xe4\xb8\xad";
const std::string kWen = "\xe6\x96\x87";

TEST(LineEditor, TypingEchoesEachCharacter) {
  Session s = StartSession(80, 5, kPrompt);
  EXPECT_EQ(Type(s, "TEXTO.TXT"), kLineGoOn);
  EXPECT_EQ(Text(s), "TEXTO.TXT");
  EXPECT_EQ(s.Line->Chars, 9);
  ExpectShows(s, kPrompt, "TEXTO.TXT");
}

TEST(LineEditor, EnterEndsTheLineWithCrLf) {
  Session s = StartSession(80, 5, kPrompt);
  Type(s, "abc");
  Key enter{};
  ASSERT_EQ(DecodeKey(reinterpret_cast<const uint8_t*>("\r"), 1, true, enter), 1u);
  s.Line->EchoLength = 0;
  EXPECT_EQ(EditLine(*s.Line, s.Previous, enter), kLineDone);
  EXPECT_EQ(std::string(s.Line->Echo, s.Line->EchoLength), "\r\n");
  Feed(s.Term, std::string_view(s.Line->Echo, s.Line->EchoLength));
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(NextPlace(s.Term), (std::pair{1, 0}));
}

TEST(LineEditor, CtrlCBreaks) {
  Session s = StartSession(80, 5, kPrompt);
  Type(s, "ab");
  EXPECT_EQ(Type(s, "\x03"), kLineBreak);
}

TEST(LineEditor, EraseOneKeys) {
  for (const char* erase : {"\x7f", "\x08", "\x13"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(erase)));
    Session s = StartSession(80, 5, kPrompt);
    Type(s, "abc");
    EXPECT_EQ(Type(s, erase), kLineGoOn);
    EXPECT_EQ(Text(s), "ab");
    ExpectShows(s, kPrompt, "ab");
    Type(s, std::string(erase) + erase);
    EXPECT_EQ(Text(s), "");
    ExpectShows(s, kPrompt, "");
    Type(s, "xy");
    EXPECT_EQ(Text(s), "xy");
    ExpectShows(s, kPrompt, "xy");
  }
}

TEST(LineEditor, EraseOneOnEmptyLineChangesNothing) {
  for (const char* erase : {"\x7f", "\x08", "\x13"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(erase)));
    Session s = StartSession(80, 5, kPrompt);
    EXPECT_EQ(Type(s, erase), kLineGoOn);
    EXPECT_EQ(s.Line->Chars, 0);
    EXPECT_EQ(Text(s), "");
    ExpectShows(s, kPrompt, "");
    Type(s, "ab");
    EXPECT_EQ(Text(s), "ab");
    ExpectShows(s, kPrompt, "ab");
    Type(s, std::string(erase) + erase);
    EXPECT_EQ(Text(s), "");
    ExpectShows(s, kPrompt, "");
  }
}

TEST(LineEditor, EraseAllKeys) {
  for (const char* erase : {"\x1b", "\x01"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(erase)));
    Session s = StartSession(80, 5, kPrompt);
    Type(s, "abc def");
    EXPECT_EQ(Type(s, erase), kLineGoOn);
    EXPECT_EQ(Text(s), "");
    EXPECT_EQ(s.Line->Chars, 0);
    ExpectShows(s, kPrompt, "");
    Type(s, erase);  // on an empty line
    ExpectShows(s, kPrompt, "");
    Type(s, "z");
    EXPECT_EQ(Text(s), "z");
    ExpectShows(s, kPrompt, "z");
  }
}

TEST(LineEditor, CtrlDRestoresOneAndCtrlFTheRestOfThePreviousLine) {
  Session s = StartSession(80, 5, kPrompt, "hello");
  Type(s, "\x04");
  EXPECT_EQ(Text(s), "h");
  Type(s, "e\x04");
  EXPECT_EQ(Text(s), "hel");
  Type(s, "\x06");
  EXPECT_EQ(Text(s), "hello");
  ExpectShows(s, kPrompt, "hello");
  // Nothing further to restore.
  Type(s, "\x04\x06");
  EXPECT_EQ(Text(s), "hello");
  ExpectShows(s, kPrompt, "hello");
}

TEST(LineEditor, RestoreTakesThePreviousLineFromTheCurrentPosition) {
  Session s = StartSession(80, 5, kPrompt, "hello");
  Type(s, "XY\x06");
  EXPECT_EQ(Text(s), "XYllo");
  ExpectShows(s, kPrompt, "XYllo");

  Session longer = StartSession(80, 5, kPrompt, "ab");
  Type(longer, "xyz\x04\x06");
  EXPECT_EQ(Text(longer), "xyz");
}

TEST(LineEditor, RestoreCopiesWholeCharacters) {
  Session s = StartSession(80, 5, kPrompt, "a" + kCedilla + kEuro + "b");
  Type(s, "x\x04");
  EXPECT_EQ(Text(s), "x" + kCedilla);
  Type(s, "\x06");
  EXPECT_EQ(Text(s), "x" + kCedilla + kEuro + "b");
  EXPECT_EQ(s.Line->Chars, 4);
  ExpectShows(s, kPrompt, "x" + kCedilla + kEuro + "b");
}

TEST(LineEditor, At126CharactersFurtherOnesAreRefused) {
  Session s = StartSession(80, 5, kPrompt);
  Type(s, Letters(126));
  EXPECT_EQ(s.Line->Chars, 126);
  s.Line->EchoLength = 0;
  Type(s, "x");
  EXPECT_EQ(s.Line->EchoLength, 0u) << "the 127th character was echoed";
  Type(s, "yz");
  EXPECT_EQ(Text(s), Letters(126));
  ExpectShows(s, kPrompt, Letters(126));
  // Room again after an erase.
  Type(s, "\x7fQ");
  EXPECT_EQ(Text(s), Letters(125) + "Q");
  ExpectShows(s, kPrompt, Letters(125) + "Q");
}

TEST(LineEditor, RestoreStopsAt126Characters) {
  Session s = StartSession(80, 5, kPrompt, Letters(126, 'A'));
  Type(s, Letters(100));
  Type(s, "\x06");
  EXPECT_EQ(s.Line->Chars, 126);
  EXPECT_EQ(Text(s), Letters(100) + Letters(126, 'A').substr(100));
  ExpectShows(s, kPrompt, Text(s));
}

TEST(LineEditor, TextStaysWithin255Bytes) {
  Session s = StartSession(80, 5, kPrompt);
  Type(s, Repeat(kEuro, 90));
  EXPECT_EQ(s.Line->Text.Length, 255);
  EXPECT_EQ(s.Line->Chars, 85);
  EXPECT_EQ(Text(s), Repeat(kEuro, 85));
  ExpectShows(s, kPrompt, Repeat(kEuro, 85));
}

TEST(LineEditor, OtherControlAndExtendedKeysAreIgnored) {
  std::vector<std::string> keys;
  for (int c = 0; c < 0x20; ++c) {
    if (std::strchr("\r\x03\x7f\x08\x13\x1b\x01\x04\x06", c) == nullptr || c == 0)
      keys.push_back(std::string(1, char(c)));
  }
  for (const char* seq : {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[5~",
                          "\x1b[6~", "\x1bOP", "\x1b[24~", "\x1b[1;5A", "\x1b[Z"}) {
    keys.push_back(seq);
  }
  for (const std::string& k : keys) {
    SCOPED_TRACE(testing::PrintToString(k));
    Session s = StartSession(80, 5, kPrompt, "previous");
    Type(s, "ab");
    s.Line->EchoLength = 0;
    EXPECT_EQ(Type(s, k), kLineGoOn);
    EXPECT_EQ(s.Line->EchoLength, 0u);
    EXPECT_EQ(Text(s), "ab");
    ExpectShows(s, kPrompt, "ab");
  }
}

TEST(LineEditor, Utf8CharacterIsOneCharacterAndErasedWhole) {
  Session s = StartSession(80, 5, kPrompt);
  const std::string text = "a" + kCedilla + kEuro + kGothic;
  Type(s, text);
  EXPECT_EQ(s.Line->Chars, 4);
  EXPECT_EQ(Text(s), text);
  ExpectShows(s, kPrompt, text);
  Type(s, "\x7f");
  EXPECT_EQ(Text(s), "a" + kCedilla + kEuro);
  ExpectShows(s, kPrompt, "a" + kCedilla + kEuro);
  Type(s, "\x7f\x7f");
  EXPECT_EQ(Text(s), "a");
  ExpectShows(s, kPrompt, "a");
}

TEST(LineEditor, Accepts126MultiByteCharacters) {
  Session s = StartSession(80, 5, kPrompt);
  Type(s, Repeat(kATilde, 130));
  EXPECT_EQ(s.Line->Chars, 126);
  EXPECT_EQ(Text(s), Repeat(kATilde, 126));
  ExpectShows(s, kPrompt, Repeat(kATilde, 126));
}

// The prompt ends at column 17 of an 80-column row; the line runs over the
// right margin and is erased back across it.
TEST(LineEditor, EraseAcrossTheRightMargin) {
  Session s = StartSession(80, 5, kPrompt);
  const std::string typed = Letters(70);
  Type(s, typed);
  ExpectShows(s, kPrompt, typed);
  ASSERT_EQ(Rows(s.Term).size(), 2u);
  Type(s, Repeat("\x7f", 10));
  EXPECT_EQ(Text(s), typed.substr(0, 60));
  ExpectShows(s, kPrompt, typed.substr(0, 60));
  const std::string more = Letters(20, 'A');
  Type(s, more);
  EXPECT_EQ(Text(s), typed.substr(0, 60) + more);
  ExpectShows(s, kPrompt, typed.substr(0, 60) + more);
  Type(s, "\x1b");
  ExpectShows(s, kPrompt, "");
}

// 63 characters fill the row exactly: the terminal's wrap is pending.
TEST(LineEditor, LineEndingAtTheMargin) {
  Session s = StartSession(80, 5, kPrompt);
  Type(s, Letters(63));
  EXPECT_EQ(s.Term.Col, 80);
  ExpectShows(s, kPrompt, Letters(63));
  Type(s, "\x7f");
  ExpectShows(s, kPrompt, Letters(62));
  Type(s, "xy");
  ExpectShows(s, kPrompt, Letters(62) + "xy");
  Type(s, "\x7f\x7f\x7f");
  ExpectShows(s, kPrompt, Letters(61));
}

// A prompt that fills its row: the line begins with the wrap pending.
TEST(LineEditor, StartWithWrapPending) {
  const std::string prompt = Letters(80, 'A');
  Session s = StartSession(80, 5, prompt);
  ASSERT_EQ(s.Term.Col, 80);
  Type(s, "abc");
  ExpectShows(s, prompt, "abc");
  Type(s, "\x7f\x7f\x7f");
  ExpectShows(s, prompt, "");
  Type(s, "x");
  ExpectShows(s, prompt, "x");
  Type(s, "\x01");
  ExpectShows(s, prompt, "");
}

// On a narrow terminal a full line spans many rows; erase it one character
// at a time and check the screen after every key.
TEST(LineEditor, NarrowTerminalEveryStep) {
  const std::string prompt = "P: ";
  Session s = StartSession(10, 20, prompt);
  std::string text;
  for (int i = 0; i < 126; ++i) {
    std::string ch(1, static_cast<char>('a' + i % 26));
    Type(s, ch);
    text += ch;
    ExpectShows(s, prompt, text);
    if (HasFailure()) FAIL() << "after typing " << i + 1;
  }
  while (!text.empty()) {
    Type(s, "\x08");
    text.pop_back();
    ExpectShows(s, prompt, text);
    ASSERT_EQ(Text(s), text);
    if (HasFailure()) FAIL() << "after erasing down to " << text.size();
  }
}

// The line starts on the bottom row and scrolls the screen as it grows.
TEST(LineEditor, LineThatScrollsTheScreen) {
  Session s = StartSession(20, 4, "\n\n\n> ");
  ASSERT_EQ(s.Term.Row, 3);
  Type(s, Letters(45));
  EXPECT_EQ(s.Term.Scrolled, 2);
  std::vector<std::string> want = {"", "> " + Letters(18), Letters(45).substr(18, 20), Letters(45).substr(38)};
  EXPECT_EQ(Rows(s.Term), want);
  Type(s, Repeat("\x7f", 30));
  EXPECT_EQ(Text(s), Letters(15));
  want = {"", "> " + Letters(15)};
  EXPECT_EQ(Rows(s.Term), want);
  EXPECT_EQ(NextPlace(s.Term), (std::pair{1, 17}));
}

// Random editing on terminals of a few widths; the screen must show the
// text after every key.
TEST(LineEditor, RandomEditingKeepsTheScreenRight) {
  // Weighted: mostly typing, so that lines grow long; erasing all is rare.
  const struct {
    const char* Key;
    int Weight;
  } keys[] = {{"a", 20},     {"b", 10},     {"Z", 10},   {" ", 8},    {kCedilla.c_str(), 8}, {kEuro.c_str(), 8},
              {"\x7f", 6},   {"\x08", 4},   {"\x13", 4}, {"\x04", 6}, {"\x06", 2},           {"\t", 3},
              {"\x1b[D", 3}, {"\x1bOP", 2}, {"\x1b", 1}, {"\x01", 1}};
  int total = 0;
  for (const auto& k : keys) total += k.Weight;
  uint32_t x = 7;
  for (int columns : {80, 23, 10, 7}) {
    SCOPED_TRACE("columns " + std::to_string(columns));
    Session s = StartSession(columns, 40, "Nome: ", Letters(120, 'A') + kCedilla + kCedilla);
    int longest = 0;
    for (int step = 0; step < 700; ++step) {
      x = x * 1103515245u + 12345u;
      int r = static_cast<int>((x >> 8) % static_cast<uint32_t>(total));
      const char* key = keys[0].Key;
      for (const auto& k : keys) {
        if (r < k.Weight) {
          key = k.Key;
          break;
        }
        r -= k.Weight;
      }
      // Erasing one from an empty line is a case of its own, above.
      if (s.Line->Chars == 0 && (key[0] == 0x7f || key[0] == 0x08 || key[0] == 0x13)) continue;
      Type(s, key);
      ExpectShows(s, "Nome: ", Text(s));
      if (HasFailure()) FAIL() << "step " << step << " key " << testing::PrintToString(std::string(key));
      ASSERT_LE(s.Line->Chars, 126);
      longest = std::max(longest, s.Line->Chars);
    }
    EXPECT_EQ(longest, 126);
  }
}

TEST(LineEditor, WideCharactersEchoAndErase) {
  Session s = StartSession(80, 5, kPrompt);
  Type(s, kZhong + kWen + "a");
  EXPECT_EQ(Rows(s.Term), std::vector<std::string>{kPrompt + kZhong + kWen + "a"});
  EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 22}));
  Type(s, "\x7f\x7f");
  EXPECT_EQ(Text(s), kZhong);
  EXPECT_EQ(Rows(s.Term), std::vector<std::string>{kPrompt + kZhong});
  EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 19}));
}

// A wide character takes its two columns wherever the screen has them, also
// on a screen just two columns wide; only one wider than the screen shows as
// U+FFFD, one column. The cursor and the erasing follow its width.
TEST(LineEditor, WideCharacterOnAScreenAsWideAsIt) {
  const std::string replacement = "\xef\xbf\xbd";
  const struct {
    int Columns;
    std::vector<std::string> Shown;  // rows of the wide character and "ab" behind it
    std::pair<int, int> Cursor;      // where the next character goes
  } cases[] = {
      {80, {kZhong + "ab"}, {0, 4}},
      {3, {kZhong + "a", "b"}, {1, 1}},
      {2, {kZhong, "ab"}, {2, 0}},
      {1, {replacement, "a", "b"}, {3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Columns);
    Session s = StartSession(c.Columns, 5, "");
    Type(s, kZhong + "ab");
    EXPECT_EQ(Text(s), kZhong + "ab");
    EXPECT_EQ(Rows(s.Term), c.Shown);
    EXPECT_EQ(NextPlace(s.Term), c.Cursor);
    Type(s, "\x7f\x7f");
    EXPECT_EQ(Rows(s.Term), std::vector<std::string>{c.Shown[0].substr(0, 3)});  // the wide one, or U+FFFD
    EXPECT_EQ(NextPlace(s.Term), (std::pair{c.Columns <= 2 ? 1 : 0, c.Columns <= 2 ? 0 : 2}));
    Type(s, "\x7f");
    EXPECT_EQ(Rows(s.Term), std::vector<std::string>{});
    EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 0}));
  }
  // Wide characters at both ends of each run of them: Hangul jamo, CJK
  // from the radicals to Yi, Hangul syllables, compatibility ideographs,
  // vertical and fullwidth forms, emoji, the supplementary ideographs (the
  // nearest ones the C library prints as wide where a run ends otherwise).
  for (const std::string& wide :
       {Utf8Of(0x1100),  Utf8Of(0x115f),  Utf8Of(0x2e80), Utf8Of(0x3042),  Utf8Of(0xa4c6),  Utf8Of(0xac00),
        Utf8Of(0xd7a3),  Utf8Of(0xf900),  Utf8Of(0xfad9), Utf8Of(0xfe30),  Utf8Of(0xfe4f),  Utf8Of(0xff01),
        Utf8Of(0xff60),  Utf8Of(0xffe0),  Utf8Of(0xffe6), Utf8Of(0x1f300), Utf8Of(0x1f64f), Utf8Of(0x1f90c),
        Utf8Of(0x1f9ff), Utf8Of(0x20000), Utf8Of(0x2fa1d)}) {
    SCOPED_TRACE(testing::PrintToString(wide));
    Session s = StartSession(80, 5, kPrompt);
    Type(s, wide + "a");
    EXPECT_EQ(Rows(s.Term), std::vector<std::string>{kPrompt + wide + "a"});
    EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 20}));
    Type(s, "\x7f\x7f");
    ExpectShows(s, kPrompt, "");
  }
}

// A combining mark takes no column of its own. Whatever erasing does with
// it, the screen must show what the line holds.
TEST(LineEditor, CombiningMarkTypedAndErased) {
  const std::string acute = "\xcc\x81";
  Session s = StartSession(80, 5, kPrompt);
  Type(s, "e" + acute + "x");
  EXPECT_EQ(Text(s), "e" + acute + "x");
  EXPECT_EQ(Rows(s.Term), std::vector<std::string>{kPrompt + Text(s)});
  for (int i = 1; i <= 3; ++i) {
    Type(s, "\x7f");
    SCOPED_TRACE("after erasing " + std::to_string(i));
    EXPECT_EQ(Rows(s.Term), Layout(Chars(kPrompt + Text(s)), 80));
    EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 17 + (Text(s).empty() ? 0 : 1)}));
  }
  EXPECT_EQ(Text(s), "");
}

// A wide character that does not fit in the last column goes to the next
// row, leaving that column empty; the characters behind it must still be
// erased where they stand.
TEST(LineEditor, WideCharacterWrappedAtTheMargin) {
  Session s = StartSession(80, 5, kPrompt);
  const std::string& wide = kZhong;
  Type(s, Letters(62) + wide + "bc");
  std::vector<std::string> want = {std::string(kPrompt) + Letters(62), wide + "bc"};
  ASSERT_EQ(Rows(s.Term), want);
  Type(s, "\x7f");
  EXPECT_EQ(Text(s), Letters(62) + wide + "b");
  want = {std::string(kPrompt) + Letters(62), wide + "b"};
  EXPECT_EQ(Rows(s.Term), want);
  EXPECT_EQ(NextPlace(s.Term), (std::pair{1, 3}));
  Type(s, "\x7f\x7f");
  want = {std::string(kPrompt) + Letters(62)};
  EXPECT_EQ(Rows(s.Term), want);
  EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 79}));
}

// The echo of one key must stay within its buffer, also for the heaviest
// keys: erasing a full line whose characters each stand on a row of their
// own or far out on a wide row, drawing a letter again under its marks, and
// restoring a whole line before. Whatever would run past the buffer lands in
// After.
TEST(LineEditor, EchoOfOneKeyStaysWithinItsBuffer) {
  struct Guarded {
    LineState Line;
    char After[4096];
  };
  const std::string acute = "\xcc\x81";
  const struct {
    const char* Name;
    int Columns;
    int Rows;
    std::string Prompt;
    std::string Previous;
    std::string Keys;
    std::string Left;  // the text the keys leave
  } cases[] = {
      {"wide characters a row each", 2, 130, "", "", Repeat(kZhong, 126) + "\x1b", ""},
      {"one column", 1, 130, "", "", Letters(126) + "\x01", ""},
      {"far out on a wide row", 32000, 3, std::string(31874, ' '), "", Letters(126) + "\x1b", ""},
      {"marks under one letter", 80, 5, kPrompt, "", "a" + Repeat(acute, 125) + "\x7f", "a" + Repeat(acute, 124)},
      {"whole line restored", 10, 30, kPrompt, Repeat(kEuro, 85), "\x06", Repeat(kEuro, 85)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto guarded = std::make_unique<Guarded>();
    std::memset(guarded->After, 0x5a, sizeof guarded->After);
    LineState& line = guarded->Line;
    Screen term = MakeScreen(c.Columns, c.Rows);
    Feed(term, c.Prompt);
    BoundedString previous;
    AssignString(previous, c.Previous);
    std::string_view row = PromptRow(c.Prompt);
    StartLine(line, row, row.size(), c.Columns);
    for (size_t at = 0; at < c.Keys.size();) {
      Key key{};
      size_t used = DecodeKey(reinterpret_cast<const uint8_t*>(c.Keys.data()) + at, c.Keys.size() - at, true, key);
      ASSERT_GT(used, 0u);
      at += used;
      EditLine(line, previous, key);
      ASSERT_TRUE(std::all_of(guarded->After, guarded->After + sizeof guarded->After, [](char b) { return b == 0x5a; }))
          << "echo ran past its buffer at byte " << at << " of the keys";
      Feed(term, std::string_view(line.Echo, line.EchoLength));
    }
    EXPECT_EQ(View(line.Text), c.Left);
    Screen want = MakeScreen(c.Columns, c.Rows);
    Feed(want, c.Prompt + c.Left);
    EXPECT_EQ(Rows(term), Rows(want));
    EXPECT_EQ(NextPlace(term), NextPlace(want));
  }
}

// What completing a name does to the line: the text behind the directory
// part replaced, only what differs drawn again.
bool Replace(Session& s, size_t keep, std::string_view text) {
  bool done = ReplaceText(*s.Line, keep, text);
  Feed(s.Term, std::string_view(s.Line->Echo, s.Line->EchoLength));
  return done;
}

TEST(LineEditor, ReplaceKeepsWhatAlreadyStands) {
  const struct {
    const char* Name;
    std::string Typed;
    size_t Keep;
    std::string Text;
    std::string Left;
    bool Redraws;  // the echo moves back over the line
  } cases[] = {
      {"appended", "sub/no", 4, "notas.txt", "sub/notas.txt", false},
      {"next match", "sub/abc1", 4, "abc2", "sub/abc2", true},
      {"back to the base", "sub/abc1", 0, "sub/abc", "sub/abc", true},
      {"same text", "sub/abc", 4, "abc", "sub/abc", false},
      {"empty", "ab", 0, "", "", true},
      {"keep inside a character", "x" + kCedilla, 2, kATilde, "x" + kATilde, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Session s = StartSession(80, 5, kPrompt);
    Type(s, c.Typed);
    EXPECT_TRUE(Replace(s, c.Keep, c.Text));
    EXPECT_EQ(Text(s), c.Left);
    ExpectShows(s, kPrompt, c.Left);
    std::string echo(s.Line->Echo, s.Line->EchoLength);
    EXPECT_EQ(echo.find('\x1b') != std::string::npos, c.Redraws) << testing::PrintToString(echo);
    EXPECT_EQ(echo.find(c.Typed.substr(0, 3)), std::string::npos) << "drew the kept text again";
  }
}

// Wide and multi-byte names that wrap, erased afterwards key by key: the
// screen must show the line all the way.
TEST(LineEditor, ReplacedTextWrapsAndErasesLikeTypedText) {
  Session s = StartSession(20, 12, kPrompt);
  Type(s, "d/");
  const std::string name = Repeat(kZhong + "a" + kEuro, 9) + "e\xcc\x81" + kGothic;
  ASSERT_TRUE(Replace(s, 2, name));
  EXPECT_EQ(Text(s), "d/" + name);
  Screen want = MakeScreen(20, 12);
  Feed(want, kPrompt + ("d/" + name));
  EXPECT_EQ(Rows(s.Term), Rows(want));
  EXPECT_EQ(NextPlace(s.Term), NextPlace(want));
  ASSERT_TRUE(Replace(s, 2, Repeat(kZhong + "a" + kEuro, 4) + "b"));
  EXPECT_EQ(Text(s), "d/" + Repeat(kZhong + "a" + kEuro, 4) + "b");
  while (s.Line->Chars > 0) {
    Type(s, "\x7f");
    Screen now = MakeScreen(20, 12);
    Feed(now, kPrompt + Text(s));
    ASSERT_EQ(Rows(s.Term), Rows(now)) << "at " << s.Line->Chars << " characters";
    ASSERT_EQ(NextPlace(s.Term), NextPlace(now)) << "at " << s.Line->Chars << " characters";
  }
}

TEST(LineEditor, ReplaceRefusesPast126CharactersOr255Bytes) {
  const struct {
    const char* Name;
    std::string Typed;
    std::string Text;
    bool Fits;
  } cases[] = {
      {"126 characters", "ab/", Letters(123), true},
      {"127 characters", "ab/", Letters(124), false},
      {"255 bytes", "a/", Repeat(kATilde, 84) + Repeat(kGothic, 21) + "b", true},
      {"256 bytes", "ab/", Repeat(kATilde, 84) + Repeat(kGothic, 21) + "b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Session s = StartSession(80, 8, kPrompt);
    Type(s, c.Typed);
    EXPECT_EQ(Replace(s, c.Typed.size(), c.Text), c.Fits);
    std::string left = c.Fits ? c.Typed + c.Text : c.Typed;
    EXPECT_EQ(Text(s), left);
    ExpectShows(s, kPrompt, left);
    if (!c.Fits) {
      EXPECT_EQ(s.Line->EchoLength, 0u);
    }
  }
}

// The heaviest replacement: a full line of wide characters, a row each,
// erased and a line of 255 bytes drawn instead, within the echo's buffer.
TEST(LineEditor, EchoOfAReplacementStaysWithinItsBuffer) {
  struct Guarded {
    LineState Line;
    char After[4096];
  };
  auto guarded = std::make_unique<Guarded>();
  std::memset(guarded->After, 0x5a, sizeof guarded->After);
  Screen term = MakeScreen(2, 300);
  StartLine(guarded->Line, "", 0, 2);
  ASSERT_TRUE(ReplaceText(guarded->Line, 0, Repeat(kZhong, 85)));
  Feed(term, std::string_view(guarded->Line.Echo, guarded->Line.EchoLength));
  ASSERT_TRUE(ReplaceText(guarded->Line, 0, Repeat(kWen, 85)));
  EXPECT_TRUE(std::all_of(guarded->After, guarded->After + sizeof guarded->After, [](char b) { return b == 0x5a; }));
  Feed(term, std::string_view(guarded->Line.Echo, guarded->Line.EchoLength));
  Screen want = MakeScreen(2, 300);
  Feed(want, Repeat(kWen, 85));
  EXPECT_EQ(Rows(term), Rows(want));
}

// A byte that is no UTF-8 character stays in the text as it is, and shows as
// U+FFFD, so that the terminal cannot join it to what follows.
TEST(LineEditor, StrayByteShowsAsReplacementCharacter) {
  const std::string replacement = "\xef\xbf\xbd";
  Session s = StartSession(80, 5, kPrompt, "x\xe2y");
  Type(s,
       "a\xff"
       "b");
  EXPECT_EQ(Text(s),
            "a\xff"
            "b");
  EXPECT_EQ(Rows(s.Term), std::vector<std::string>{kPrompt + ("a" + replacement + "b")});
  Type(s, "\x7f\x7f");
  EXPECT_EQ(Text(s), "a");
  ExpectShows(s, kPrompt, "a");
  Type(s, "\x06");  // the line before: x, a stray byte, y
  EXPECT_EQ(Text(s), "a\xe2y");
  EXPECT_EQ(Rows(s.Term), std::vector<std::string>{kPrompt + ("a" + replacement + "y")});
  EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 20}));
}

// Ill-formed UTF-8 (each of its bytes a character), the C1 controls and the
// bidirectional controls show as U+FFFD, one column each, typed or put in
// by completion; the text keeps their bytes, and erasing takes their cells.
TEST(LineEditor, IllFormedBytesAndControlsShowAsReplacement) {
  const std::string replacement = "\xef\xbf\xbd";
  const struct {
    const char* Name;
    std::string Bytes;
    int Chars;
  } cases[] = {{"overlong", "\xe0\x80\x80", 3},
               {"surrogate", "\xed\xa0\x80", 3},
               {"above U+10FFFF", "\xf4\x90\x80\x80", 4},
               {"overlong of two bytes", "\xc0\xaf", 2},
               {"CSI", "\xc2\x9b", 1},
               {"C1 control", "\xc2\x85", 1},
               {"right-to-left override", "\xe2\x80\xae", 1},
               {"left-to-right isolate", "\xe2\x81\xa6", 1},
               {"pop directional isolate", "\xe2\x81\xa9", 1}};
  for (const auto& c : cases) {
    for (bool completed : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (completed ? ", completed" : ", typed"));
      Session s = StartSession(80, 5, kPrompt);
      if (completed) {
        Type(s, "d/");
        ASSERT_TRUE(ReplaceText(*s.Line, 2, "over" + c.Bytes));
        Feed(s.Term, std::string_view(s.Line->Echo, s.Line->EchoLength));
      } else {
        Type(s, "d/over" + c.Bytes);
      }
      EXPECT_EQ(Text(s), "d/over" + c.Bytes);
      EXPECT_EQ(s.Line->Chars, 6 + c.Chars);
      const std::string shown = std::string(kPrompt) + "d/over" + Repeat(replacement, c.Chars);
      EXPECT_EQ(Rows(s.Term), std::vector<std::string>{shown});
      EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 23 + c.Chars}));
      // Letters across the margin and erased again leave the same screen.
      Type(s, Letters(60));
      Type(s, Repeat("\x7f", 60));
      EXPECT_EQ(Rows(s.Term), std::vector<std::string>{shown});
      EXPECT_EQ(NextPlace(s.Term), (std::pair{0, 23 + c.Chars}));
      Type(s, Repeat("\x7f", c.Chars));
      EXPECT_EQ(Text(s), "d/over");
      ExpectShows(s, kPrompt, "d/over");
    }
  }
}

// A combining mark typed first joins the last cell of what stands before the
// line; erasing it must leave that cell as it was.
TEST(LineEditor, CombiningMarkTypedFirst) {
  const std::string acute = "\xcc\x81";
  const struct {
    const char* Name;
    int Columns;
    std::string Prompt;
  } cases[] = {{"behind the prompt's blank", 80, kPrompt},
               {"at the start of a row", 80, ""},
               {"behind a prompt that fills its row", 20, Letters(20, 'A')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Session s = StartSession(c.Columns, 5, c.Prompt);
    const std::vector<std::string> before = Rows(s.Term);
    const std::pair<int, int> place = NextPlace(s.Term);
    Type(s, acute + acute);
    Type(s, "\x7f");
    EXPECT_EQ(Text(s), acute);
    Type(s, "\x7f");
    EXPECT_EQ(Text(s), "");
    EXPECT_EQ(Rows(s.Term), before);
    EXPECT_EQ(NextPlace(s.Term), place);
    Type(s, acute + "x\x1b");
    EXPECT_EQ(Rows(s.Term), before);
    Type(s, "ab");
    ExpectShows(s, c.Prompt, "ab");
  }
}

// The screen shows prompt and text from row first on, the cursor behind.
void ExpectShowsFrom(const Session& s, int first, std::string_view prompt, std::string_view text) {
  std::vector<std::string> chars = Chars(std::string(prompt) + std::string(text));
  std::vector<std::string> rows = Rows(s.Term);
  ASSERT_GE(rows.size(), static_cast<size_t>(first));
  EXPECT_EQ(std::vector<std::string>(rows.begin() + first, rows.end()), Layout(chars, s.Term.Columns));
  int n = static_cast<int>(chars.size());
  EXPECT_EQ(NextPlace(s.Term), (std::pair{first + n / s.Term.Columns, n % s.Term.Columns}));
}

LineResult Draw(Session& s, int columns, bool onNewRow) {
  DrawLineAgain(*s.Line, columns, onNewRow);
  Feed(s.Term, std::string_view(s.Line->Echo, s.Line->EchoLength));
  return s.Last;
}

// After a continue the shell's job lines stand below the line: it is drawn
// again on the cursor's row, and editing goes on there.
TEST(LineEditor, DrawnAgainOnTheRowOfTheCursor) {
  for (int columns : {80, 23, 10, 1}) {
    SCOPED_TRACE("columns " + std::to_string(columns));
    Session s = StartSession(columns, 400, kPrompt);
    const std::string typed = Letters(40) + kCedilla;
    Type(s, typed);
    Feed(s.Term, "\r\n[1]+  Stopped\r\n$ fg\r\n");
    int first = NextPlace(s.Term).first;
    Draw(s, columns, true);
    ExpectShowsFrom(s, first, kPrompt, typed);
    Type(s, "\x7f\x7f\x7fXY");
    ExpectShowsFrom(s, first, kPrompt, Letters(38) + "XY");
    Type(s, "\x1b");
    ExpectShowsFrom(s, first, kPrompt, "");
    EXPECT_EQ(Type(s, "ok\r"), kLineDone);
    EXPECT_EQ(Text(s), "ok");
  }
  // Continued with nothing written in between: drawn again in place.
  Session s = StartSession(80, 5, kPrompt);
  Type(s, "TEX");
  Draw(s, 80, true);
  ExpectShows(s, kPrompt, "TEX");
}

// A terminal that rewraps its rows on a resize shows the prompt's row and
// the line laid out again at the new width, the cursor behind them: the
// line is drawn there again, and erasing takes the right cells.
TEST(LineEditor, DrawnAgainAfterAResizeThatRewraps) {
  const struct {
    int From;
    int To;
    int Typed;
  } cases[] = {{80, 40, 38}, {40, 80, 70}, {80, 40, 22}, {40, 20, 23}, {23, 7, 100}, {7, 23, 100},
               {10, 1, 30},  {1, 10, 30},  {80, 80, 50}, {17, 10, 0},  {80, 17, 0},  {40, 20, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To) + " columns, " + std::to_string(c.Typed) +
                 " typed");
    // Rows above the prompt's, which a line drawn too high would clear.
    const std::string above = "1\r\n2\r\n3\r\n";
    Session s = StartSession(c.From, 200, above + kPrompt);
    const std::string typed = Letters(c.Typed) + (c.Typed > 0 ? kATilde : "");
    Type(s, typed);
    ExpectShowsFrom(s, 3, kPrompt, typed);
    s.Term = MakeScreen(c.To, 200);
    Feed(s.Term, above + kPrompt + typed);
    Draw(s, c.To, false);
    ExpectShowsFrom(s, 3, kPrompt, typed);
    if (c.Typed > 0) {
      Type(s, "\x7f\x7f");
      ExpectShowsFrom(s, 3, kPrompt, Letters(c.Typed - 1));
    }
    Type(s, "\x01" + Letters(5));
    ExpectShowsFrom(s, 3, kPrompt, Letters(5));
    std::vector<std::string> rows = Rows(s.Term);
    rows.resize(3);
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "2", "3"}));
  }
}

}  // namespace
