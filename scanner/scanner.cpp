#include "scanner/scanner.h"

#include <array>

namespace {

constexpr uint8_t FoldAccent(uint8_t c) {
  switch (c) {
    case 0x87: return 'c';
    case 0xa0: case 0x85: case 0xc6: case 0x83: return 'a';
    case 0x82: case 0x88: return 'e';
    case 0xa1: return 'i';
    case 0xa2: case 0xe4: case 0x93: return 'o';
    case 0xa3: case 0x81: return 'u';
    case 0x80: return 'C';
    case 0xb5: case 0xb7: case 0xc7: case 0xb6: return 'A';
    case 0x90: case 0xd2: return 'E';
    case 0xd6: return 'I';
    case 0xe0: case 0xe5: case 0xe2: return 'O';
    case 0xe9: case 0x9a: return 'U';
    default: return c;
  }
}

constexpr uint8_t Normalise(uint8_t c) {
  c = FoldAccent(c);
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c;
}

enum : uint8_t { kSeparator = 0, kWordChar = 1, kLetter = 3 };

struct ByteTables {
  std::array<uint8_t, 256> Norm;
  std::array<uint8_t, 256> Class;  // of the byte after normalising
};

constexpr ByteTables MakeTables() {
  ByteTables t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t n = Normalise(static_cast<uint8_t>(i));
    t.Norm[i] = n;
    t.Class[i] = n >= 'A' && n <= 'Z' ? kLetter : (n >= '0' && n <= '9') || n == '_' ? kWordChar : kSeparator;
  }
  return t;
}

constexpr ByteTables kTables = MakeTables();

// Makes p..e the next piece of the file; false at the end of the data.
inline bool Refill(TextInput& in, const uint8_t*& p, const uint8_t*& e) {
  in.Pos = in.Len;
  bool filled = FillText(in);
  p = in.Buffer + in.Pos;
  e = in.Buffer + in.Len;
  return filled;
}

}  // namespace

// Walks the file's buffer directly. The end test after each byte taken while
// a word's start is sought is true when no byte is left or the next is 26;
// a letter already taken when it turns true still begins a word.
bool ReadWord(TextInput& in, BoundedString& word) {
  const uint8_t* p = in.Buffer + in.Pos;
  const uint8_t* e = in.Buffer + in.Len;
  uint8_t raw;
  bool more = true;
  for (;;) {
    if (p == e && !Refill(in, p, e)) {
      raw = kEndByte;  // reading at the end gives 26 and stays put
      more = false;
      break;
    }
    raw = *p++;
    if (p == e) {
      more = Refill(in, p, e) && *p != kEndByte;
    } else if (*p == kEndByte) {
      more = false;
    }
    if (kTables.Class[raw] == kLetter || !more) break;
  }
  size_t len = 0;
  if (kTables.Class[raw] == kLetter) {
    for (;;) {
      if (len < kMaxLength) word.Chars[len++] = static_cast<char>(kTables.Norm[raw]);
      if (p == e && !Refill(in, p, e)) break;
      raw = *p++;  // the byte that ends a word is taken too
      if (kTables.Class[raw] == kSeparator) break;
    }
  }
  in.Pos = static_cast<size_t>(p - in.Buffer);
  word.Length = static_cast<uint8_t>(len);
  return len > 0;
}
