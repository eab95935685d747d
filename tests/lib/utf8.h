// UTF-8 worked out plainly from code points, for building and reading test
// texts: the bytes of a character, the well-formed sequence at a place, and
// the bytes a character takes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The code point of the well-formed sequence at i, and its length; false
// when none begins there. Decoded in full, then held to the shortest form and
// to the range of characters.
inline bool DecodeUtf8(std::string_view s, size_t i, char32_t& c, size_t& length) {
  uint8_t lead = static_cast<uint8_t>(s[i]);
  if (lead < 0x80) {
    c = lead;
    length = 1;
    return true;
  }
  if (lead >= 0xF8 || (lead & 0xC0) == 0x80) return false;
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (i + length > s.size()) return false;
  c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    uint8_t b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = c << 6 | (b & 0x3F);
  }
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  return c >= shortest[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Bytes of the character at i: its well-formed sequence, or 1 for a byte that
// begins none.
inline size_t Utf8Size(std::string_view s, size_t i) {
  char32_t c = 0;
  size_t length = 0;
  return DecodeUtf8(s, i, c, length) ? length : 1;
}
