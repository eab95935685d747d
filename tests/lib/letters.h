// The letters of the word rules, written from code page 850 and Unicode: the
// characters of the bytes 80 to FF hex of code page 850, the 26 accented
// Portuguese letters as a plain letter and a combining mark, and what each
// byte of a code page 850 text is to a word.
#pragma once

#include <cstdint>

// The characters of the bytes 80 to FF hex of code page 850.
constexpr char32_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The 26 accented Portuguese letters as a plain letter and a combining mark.
struct Decomposed {
  char32_t Letter;
  char Base;
  char32_t Mark;
};

constexpr Decomposed kDecomposed[26] = {
    {0x00E7, 'c', 0x0327}, {0x00E1, 'a', 0x0301}, {0x00E9, 'e', 0x0301}, {0x00ED, 'i', 0x0301}, {0x00F3, 'o', 0x0301},
    {0x00FA, 'u', 0x0301}, {0x00E0, 'a', 0x0300}, {0x00E3, 'a', 0x0303}, {0x00F5, 'o', 0x0303}, {0x00E2, 'a', 0x0302},
    {0x00EA, 'e', 0x0302}, {0x00F4, 'o', 0x0302}, {0x00FC, 'u', 0x0308}, {0x00C7, 'C', 0x0327}, {0x00C1, 'A', 0x0301},
    {0x00C9, 'E', 0x0301}, {0x00CD, 'I', 0x0301}, {0x00D3, 'O', 0x0301}, {0x00DA, 'U', 0x0301}, {0x00C0, 'A', 0x0300},
    {0x00C3, 'A', 0x0303}, {0x00D5, 'O', 0x0303}, {0x00C2, 'A', 0x0302}, {0x00CA, 'E', 0x0302}, {0x00D4, 'O', 0x0302},
    {0x00DC, 'U', 0x0308},
};

// The byte code page 850 has for a character, or '?'.
inline char CodePage850Byte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (int i = 0; i < 128; ++i) {
    if (kCodePage850[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

inline bool IsPlainAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Each byte of code page 850 looked up, not searched: texts of many KiB go
// through these.
struct ByteLetters {
  uint8_t Fold[256];     // an accented letter's plain letter in its case, else 0
  uint8_t Normal[256];   // what the byte is to a word
  uint8_t Capital[256];  // a lower-case letter's capital, else the byte itself
};

inline ByteLetters MakeByteLetters() {
  ByteLetters t{};
  for (int b = 0; b < 256; ++b) {
    t.Capital[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
  }
  for (const Decomposed& d : kDecomposed) {
    uint8_t b = static_cast<uint8_t>(CodePage850Byte(d.Letter));
    t.Fold[b] = static_cast<uint8_t>(d.Base);
    for (const Decomposed& u : kDecomposed) {
      if (u.Mark == d.Mark && u.Base == d.Base - 0x20) t.Capital[b] = static_cast<uint8_t>(CodePage850Byte(u.Letter));
    }
  }
  for (int b = 0; b < 256; ++b) t.Normal[b] = t.Capital[t.Fold[b] != 0 ? t.Fold[b] : b];
  return t;
}

inline const ByteLetters& LetterTable() {
  static const ByteLetters letters = MakeByteLetters();
  return letters;
}

// An accented letter counts as its plain letter, and every letter in upper
// case; any other byte is itself.
inline uint8_t NormalOf(uint8_t b) { return LetterTable().Normal[b]; }
