// What each character gives a word: the byte classes of code page 850,
// Windows-1252 and ASCII, and the characters of UTF-8. Private to the word
// reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/textfile.h"

constexpr uint8_t FoldAccent(uint8_t c) {
  switch (c) {
    case 0x87: return 'c';
    case 0xa0:
    case 0x85:
    case 0xc6:
    case 0x83: return 'a';
    case 0x82:
    case 0x88: return 'e';
    case 0xa1: return 'i';
    case 0xa2:
    case 0xe4:
    case 0x93: return 'o';
    case 0xa3:
    case 0x81: return 'u';
    case 0x80: return 'C';
    case 0xb5:
    case 0xb7:
    case 0xc7:
    case 0xb6: return 'A';
    case 0x90:
    case 0xd2: return 'E';
    case 0xd6: return 'I';
    case 0xe0:
    case 0xe5:
    case 0xe2: return 'O';
    case 0xe9:
    case 0x9a: return 'U';
    default: return c;
  }
}

constexpr uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c; }

constexpr uint8_t Normalise(uint8_t c) { return Upper(FoldAccent(c)); }

constexpr bool IsLetter(uint8_t n) { return n >= 'A' && n <= 'Z'; }

// The byte as it goes into a word, or 0 when it separates words; bytes from
// 80 hex up as code page 850 has them.
constexpr std::array<uint8_t, 256> MakeWordTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t n = Normalise(static_cast<uint8_t>(i));
    t[i] = IsLetter(n) || (n >= '0' && n <= '9') || n == '_' ? n : 0;
  }
  return t;
}

inline constexpr std::array<uint8_t, 256> kWordByte = MakeWordTable();

// The plain letter of the accented Portuguese letter that C3 followed by b
// is in UTF-8 (U+00C0 to U+00FF), or 0.
constexpr uint8_t FoldUtf8Accent(uint8_t b) {
  switch (b) {
    case 0xa7: return 'c';
    case 0xa1:
    case 0xa0:
    case 0xa3:
    case 0xa2: return 'a';
    case 0xa9:
    case 0xaa: return 'e';
    case 0xad: return 'i';
    case 0xb3:
    case 0xb5:
    case 0xb4: return 'o';
    case 0xba:
    case 0xbc: return 'u';
    case 0x87: return 'C';
    case 0x81:
    case 0x80:
    case 0x83:
    case 0x82: return 'A';
    case 0x89:
    case 0x8a: return 'E';
    case 0x8d: return 'I';
    case 0x93:
    case 0x95:
    case 0x94: return 'O';
    case 0x9a:
    case 0x9c: return 'U';
    default: return 0;
  }
}

// Indexed by the second byte less 80 hex.
constexpr std::array<uint8_t, 64> MakeUtf8LetterTable() {
  std::array<uint8_t, 64> t{};
  for (int i = 0; i < 64; ++i) t[i] = Upper(FoldUtf8Accent(static_cast<uint8_t>(0x80 + i)));
  return t;
}

inline constexpr std::array<uint8_t, 64> kUtf8Letter = MakeUtf8LetterTable();

// Whether the combining mark CC m (U+0300 to U+033F), right after the byte
// before, makes one of the 26 letters with it: before is then a plain letter.
constexpr bool Composes(uint8_t before, uint8_t m) {
  uint8_t l = before < 0x80 ? Upper(before) : 0;
  switch (m) {
    case 0x80: return l == 'A';                                                  // grave
    case 0x81: return l == 'A' || l == 'E' || l == 'I' || l == 'O' || l == 'U';  // acute
    case 0x82: return l == 'A' || l == 'E' || l == 'O';                          // circumflex
    case 0x83: return l == 'A' || l == 'O';                                      // tilde
    case 0x88: return l == 'U';                                                  // diaeresis
    case 0xa7: return l == 'C';                                                  // cedilla
    default: return false;
  }
}

// What a character from 80 hex up gives a word besides a letter and 0 (a
// separator): nothing, as a combining mark that has made one letter with the
// plain letter before it.
constexpr uint8_t kPassed = 1;

// What the character that begins at a byte from 80 hex up gives a word (a
// letter 'A' to 'Z', 0 for a separator, or kPassed), and where the next one
// begins.
struct TakenCharacter {
  const uint8_t* Next;
  uint8_t Gives;
};

// The length of the well-formed UTF-8 sequence (RFC 3629) that begins at p,
// of which n bytes stand there: 2 to 4, 0 when it is none, kUnknown when the
// n bytes do not tell yet.
constexpr int kUnknown = -1;

constexpr int SequenceLength(const uint8_t* p, size_t n) {
  uint8_t lead = p[0];
  size_t more = 0;
  uint8_t low = 0x80, high = 0xbf;  // the second byte's range
  if (lead >= 0xc2 && lead <= 0xdf) {
    more = 1;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    more = 2;
    if (lead == 0xe0) low = 0xa0;   // no overlong form
    if (lead == 0xed) high = 0x9f;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    more = 3;
    if (lead == 0xf0) low = 0x90;   // no overlong form
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i <= more; ++i) {
    if (i >= n) return kUnknown;
    if (p[i] < low || p[i] > high) return 0;
    low = 0x80;
    high = 0xbf;
  }
  return static_cast<int>(more + 1);
}

// The byte as it goes into a word in Windows-1252: its accented letters are
// U+00C0 to U+00FF, the second bytes of UTF-8's behind C3.
constexpr std::array<uint8_t, 256> MakeWindowsTable() {
  std::array<uint8_t, 256> t = kWordByte;
  for (int i = 0x80; i < 0x100; ++i) t[i] = i >= 0xc0 ? kUtf8Letter[i - 0xc0] : 0;
  return t;
}

inline constexpr std::array<uint8_t, 256> kWindowsByte = MakeWindowsTable();

// The plain letter of one of the 26 in Mac Roman, or 0.
constexpr uint8_t FoldMacAccent(uint8_t b) {
  switch (b) {
    case 0x8d: return 'c';
    case 0x87:
    case 0x88:
    case 0x89:
    case 0x8b: return 'a';
    case 0x8e:
    case 0x90: return 'e';
    case 0x92: return 'i';
    case 0x97:
    case 0x99:
    case 0x9b: return 'o';
    case 0x9c:
    case 0x9f: return 'u';
    case 0x82: return 'C';
    case 0xcb:
    case 0xcc:
    case 0xe5:
    case 0xe7: return 'A';
    case 0x83:
    case 0xe6: return 'E';
    case 0xea: return 'I';
    case 0xcd:
    case 0xee:
    case 0xef: return 'O';
    case 0x86:
    case 0xf2: return 'U';
    default: return 0;
  }
}

constexpr std::array<uint8_t, 256> MakeMacTable() {
  std::array<uint8_t, 256> t = kWordByte;
  for (int i = 0x80; i < 0x100; ++i) t[i] = Upper(FoldMacAccent(static_cast<uint8_t>(i)));
  return t;
}

inline constexpr std::array<uint8_t, 256> kMacByte = MakeMacTable();

// The table of a code of one byte per character.
constexpr const std::array<uint8_t, 256>& ByteTable(TextCode code) {
  return code == TextCode::Windows1252 ? kWindowsByte : code == TextCode::MacRoman ? kMacByte : kWordByte;
}

// Whether b may lead a UTF-8 sequence of two bytes or more.
constexpr bool IsUtf8Lead(uint8_t b) { return b >= 0xc2 && b <= 0xf4; }

// The length of the sequence at p as SequenceLength gives it, reading ahead
// of the buffer one byte at a time while the bytes so far do not tell: a
// pipe or a typed line is not waited for past the character. A sequence cut
// by the end of the data is none. The buffer may move: p follows it.
int SequenceReadingAhead(TextInput& in, const uint8_t*& p);

// The character of a well-formed sequence of length bytes at p.
constexpr uint8_t Utf8Character(const uint8_t* p, int length, uint8_t before) {
  if (length == 2) {
    if (p[0] == 0xc3) return kUtf8Letter[p[1] - 0x80];
    if (p[0] == 0xcc && Composes(before, p[1])) return kPassed;
  }
  return 0;
}

// Two codes in one text, read per character: a line pasted from elsewhere.
// In UTF-8 a byte that begins no well-formed sequence is the Windows-1252
// byte it would be, nearly always what such a byte is today; in code page
// 850 and Windows-1252 a UTF-8 character of Latin-1 (C2 or C3 and one more
// byte: the 26, no-break space, º, «, è), a combining mark that joins the
// letter before and a character of three bytes or four (quotes, dashes,
// €) are read so, which their own bytes hardly ever spell in a real text
// (C3 A7 is "Ã§" in Windows-1252, "├º" in code page 850); any other
// sequence of two bytes is read a byte at a time, as "ã»" in code page 850
// (C6 AF) must be. Mac Roman, given by name, is read as it is. length: that
// of the sequence at p, 0 when none.
constexpr TakenCharacter TakeOfOneByte(const std::array<uint8_t, 256>& table, const uint8_t* p, int length,
                                       uint8_t before) {
  if (length > 0) {
    uint8_t c = Utf8Character(p, length, before);
    if (c != 0 || length > 2 || p[0] <= 0xc3) return {p + length, c};
  }
  return {p + 1, table[*p]};
}
