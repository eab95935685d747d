// The word rules read plainly, one byte at a time, over a code page 850 text
// in memory: every way the word reader is tested is held to this reading.
//
// A call takes bytes until a letter; after each byte it takes it looks at the
// next one, and the text has ended when there is none or it is 26, unless the
// byte just taken is a letter, which then still begins a word. A word goes on
// over letters, digits and '_' and takes the byte that ends it; only its
// first 255 characters are kept. Past the end every byte taken is 26.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/lib/letters.h"

constexpr uint8_t kModelEnd = 26;
constexpr size_t kModelLongest = 255;

inline bool IsWordStart(uint8_t normal) { return normal >= 'A' && normal <= 'Z'; }
inline bool IsWordChar(uint8_t normal) {
  return IsWordStart(normal) || (normal >= '0' && normal <= '9') || normal == '_';
}

struct ModelText {
  std::string_view Bytes;
  size_t Pos = 0;
};

inline uint8_t TakeModelByte(ModelText& m) {
  return NormalOf(m.Pos < m.Bytes.size() ? static_cast<uint8_t>(m.Bytes[m.Pos++]) : kModelEnd);
}

inline bool ModelAtEnd(const ModelText& m) {
  return m.Pos == m.Bytes.size() || static_cast<uint8_t>(m.Bytes[m.Pos]) == kModelEnd;
}

// The next word into word; false, with word empty, when the call finds none.
inline bool ModelReadWord(ModelText& m, std::string& word) {
  word.clear();
  uint8_t c = TakeModelByte(m);
  bool more = !ModelAtEnd(m);
  while (!IsWordStart(c) && more) {
    c = TakeModelByte(m);
    more = !ModelAtEnd(m);
  }
  if (IsWordStart(c)) {
    while (IsWordChar(c)) {
      if (word.size() < kModelLongest) word += static_cast<char>(c);
      c = TakeModelByte(m);
    }
  }
  return !word.empty();
}
