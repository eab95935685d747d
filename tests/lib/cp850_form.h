// The code page 850 form of a text, worked out plainly from code points: a
// text of any bytes must give the word reader the words that this form gives
// it read as code page 850. A UTF-8 text (its first byte from 80 hex up
// begins a well-formed sequence) becomes one byte per character: the byte
// code page 850 has for it, or '?'; a byte that begins no well-formed
// sequence becomes '?'; a combining mark that makes one of the 26 accented
// letters with the plain letter before it becomes that letter's byte. Any
// other text stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/lib/letters.h"
#include "tests/lib/utf8.h"

inline bool IsUtf8Text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<uint8_t>(text[i]) >= 0x80) {
      char32_t c;
      size_t length;
      return DecodeUtf8(text, i, c, length);
    }
  }
  return false;
}

inline std::string CodePage850Form(std::string_view text) {
  if (!IsUtf8Text(text)) return std::string(text);
  std::string out;
  char32_t previous = 0;  // the character before, 0 after a stray byte
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    size_t length;
    if (!DecodeUtf8(text, i, c, length)) {
      out += '?';
      previous = 0;
      ++i;
      continue;
    }
    i += length;
    bool composed = false;
    if (IsPlainAsciiLetter(previous)) {
      for (const Decomposed& d : kDecomposed) {
        if (static_cast<char32_t>(d.Base) == previous && d.Mark == c) {
          out.back() = CodePage850Byte(d.Letter);
          composed = true;
        }
      }
    }
    previous = composed ? 0 : c;
    if (!composed) out += CodePage850Byte(c);
  }
  return out;
}
