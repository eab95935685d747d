// UTF-16 forms of test texts, worked out plainly from code points.
#pragma once

#include <string>

#include "tests/lib/letters.h"
#include "tests/lib/utf8.h"

// A text's UTF-8 in UTF-16 units, in either order; a byte that begins no
// well-formed sequence becomes what it reads as: the letter of the 26 it is
// in Windows-1252, else a lone surrogate, one separator.
inline std::string Utf16Of(const std::string& utf8, bool big) {
  std::string out;
  auto put = [&](char32_t u) {
    out += static_cast<char>(big ? u >> 8 : u & 0xFF);
    out += static_cast<char>(big ? u & 0xFF : u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    size_t length;
    if (!DecodeUtf8(utf8, i, c, length)) {
      c = 0xD800;
      for (const Decomposed& d : kDecomposed) {
        if (d.Letter == static_cast<uint8_t>(utf8[i])) c = d.Letter;
      }
      length = 1;
    }
    i += length;
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// The UTF-8 that UTF-16 bytes make as the text files make it: each unit or
// pair its character, a lone surrogate and an odd last byte the byte FF.
inline std::string Utf8FromUtf16(const std::string& bytes, bool big) {
  auto unit = [&](size_t i) -> char32_t {
    uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return big ? (a << 8 | b) : (b << 8 | a);
  };
  std::string out;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      out += Utf8Of(0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
      i += 2;
    } else if (u >= 0xD800 && u < 0xE000) {
      out += '\xFF';
    } else {
      out += Utf8Of(u);
    }
  }
  if (i < bytes.size()) out += '\xFF';
  return out;
}
