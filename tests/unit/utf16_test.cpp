// UTF-16 units made into UTF-8 as a text is read: whatever pieces the bytes
// come in and however little room there is, the same UTF-8.
#include "console/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/hex.h"
#include "tests/lib/utf16.h"
#include "tests/lib/utf8.h"

namespace {

// The bytes given piece by piece, each piece taken as far as it goes before
// the next is added, then the end; out made room bytes at a time.
std::string MadeFrom(const std::string& bytes, UnitOrder order, size_t piece, size_t room) {
  auto u = std::make_unique<Utf16Units>();
  u->Order = order;
  u->Ended = false;
  u->Pos = u->Len = 0;
  std::string out;
  std::vector<uint8_t> made(room);
  auto drain = [&] {
    for (size_t n; (n = MakeUtf8(*u, made.data(), room)) > 0;) out.append(reinterpret_cast<char*>(made.data()), n);
  };
  for (size_t at = 0; at < bytes.size(); at += piece) {
    size_t held = u->Len - u->Pos;
    std::memmove(u->Bytes, u->Bytes + u->Pos, held);
    size_t n = std::min(piece, bytes.size() - at);
    std::memcpy(u->Bytes + held, bytes.data() + at, n);
    u->Pos = 0;
    u->Len = held + n;
    drain();
  }
  u->Ended = true;
  drain();
  EXPECT_EQ(u->Pos, u->Len) << "bytes left behind";
  return out;
}

std::string Le(const std::string& utf8) { return Utf16Of(utf8, false); }

struct Text {
  const char* Name;
  std::string Utf16Little;  // the same text big-endian is made from it
};

std::vector<Text> Texts() {
  std::vector<Text> t = {
      {"Empty", ""},
      {"Ascii", Le("O gato e o rato\r\n")},
      {"Accents", Le("Aten\u00e7\u00e3o: a a\u00e7\u00e3o \u00e9 dif\u00edcil")},
      {"ThreeAndFourBytes", Le("x\u20acy\U0001F600z\uFFFF\uFEFF")},
      {"Unit26AndNul", std::string("a\0\x1a\0b\0\0\0", 8)},
      {"LoneHighAtEnd", Le("ab") + std::string("\x00\xd8", 2)},
      {"LoneHighBeforeAscii", Le("a") + std::string("\x00\xd8", 2) + Le("bcdefghij")},
      {"LoneLow", Le("a") + std::string("\x00\xdc", 2) + Le("b")},
      {"HighHigh", std::string("\x00\xd8\x00\xd8\x00\xdc", 6)},
      {"OddLastByte", Le("abc") + "d"},
      {"OneByte", "x"},
  };
  // A letter of two bytes at every place among the four units taken at once.
  for (int at = 0; at < 10; ++at) {
    std::string s(12, 'a');
    s.replace(static_cast<size_t>(at), 1, "\u00e7");
    t.push_back({"AccentAt", Le(s)});
  }
  // Eight units are taken at once while none is from 800 hex up: a letter
  // of one, two or three bytes, or a pair, at every place of three eights.
  for (const char* other : {"\u00e7", "\u07ff", "\u0080", "\u0800", "\u20ac", "\U0001F600"}) {
    for (int at = 0; at < 24; ++at) {
      std::string s = "abcdefgh\u00e1\u00e9\u00ed\u00f3\u00fa\u00e3\u00f5\u00e2ijklmnop";
      std::string letters;
      int place = at;
      for (size_t i = 0; i < s.size();) {
        size_t n = (static_cast<uint8_t>(s[i]) & 0xe0) == 0xc0 ? 2 : 1;
        letters += place-- == 0 ? std::string(other) : s.substr(i, n);
        i += n;
      }
      t.push_back({"LetterAmongEights", Le(letters)});
    }
  }
  // Units of every kind in no order: the eights that are taken at once and
  // those that are not, end to end.
  uint32_t seed = 26;
  std::string mixed;
  for (int k = 0; k < 3000; ++k) {
    seed = seed * 1103515245 + 12345;
    uint32_t r = seed >> 16;
    uint16_t unit = r % 8 < 5    ? 0x20 + r % 0x5f
                    : r % 8 == 5 ? 0x80 + r % 0x780
                    : r % 8 == 6 ? 0x800 + r % 0xf7ff
                                 : 0xd800 + r % 0x800;
    mixed.push_back(static_cast<char>(unit & 0xff));
    mixed.push_back(static_cast<char>(unit >> 8));
  }
  t.push_back({"Mixed", mixed});
  return t;
}

std::string BigFrom(const std::string& little) {
  std::string big = little;
  for (size_t i = 0; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
  return big;
}

TEST(Utf16Test, SameUtf8InAnyPiecesAndRoom) {
  for (const Text& t : Texts()) {
    for (bool big : {false, true}) {
      const std::string bytes = big ? BigFrom(t.Utf16Little) : t.Utf16Little;
      const std::string want = Utf8FromUtf16(bytes, big);
      for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64 * 1024}}) {
        for (size_t room : {size_t{4}, size_t{5}, size_t{11}, size_t{17}, size_t{64 * 1024}}) {
          SCOPED_TRACE(std::string(t.Name) + (big ? " big-endian" : " little-endian") + ", pieces of " +
                       std::to_string(piece) + ", room " + std::to_string(room) + ": " + Hex(bytes));
          EXPECT_EQ(Hex(MadeFrom(bytes, big ? UnitOrder::Big : UnitOrder::Little, piece, room)), Hex(want));
        }
      }
    }
  }
}

// The order by the mark: FF FE is little-endian, anything else big-endian,
// and the mark itself is the character U+FEFF.
TEST(Utf16Test, OrderByTheMark) {
  const std::string text = Le("\u00e7a");
  struct Case {
    std::string Bytes;
    std::string Want;
  };
  for (const Case& c : {Case{"\xff\xfe" + text,
                             "\xef\xbb\xbf\xc3\xa7"
                             "a"},
                        Case{"\xfe\xff" + BigFrom(text),
                             "\xef\xbb\xbf\xc3\xa7"
                             "a"},
                        Case{BigFrom(text),
                             "\xc3\xa7"
                             "a"},
                        Case{"\xff", "\xff"}}) {
    for (size_t piece : {size_t{1}, size_t{64}}) {
      SCOPED_TRACE(Hex(c.Bytes) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(Hex(MadeFrom(c.Bytes, UnitOrder::ByMark, piece, 64)), Hex(c.Want));
    }
  }
}

}  // namespace
