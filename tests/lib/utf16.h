// UTF-16 forms of test texts, worked out plainly from code points.
#pragma once

#include <string>

#include "tests/lib/utf8.h"

// A text's UTF-8 in UTF-16 units, in either order; a byte that begins no
// well-formed sequence becomes a lone surrogate, which reads as it does: one
// separator.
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
