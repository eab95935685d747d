/*
 * Copies text into a record of at most 255 bytes and gives it back as a view.
 */
#include "console/bounded_string.h"

#include <cstring>

void AssignString(BoundedString& s, std::string_view value) {
  size_t n = value.size() < kMaxLength ? value.size() : kMaxLength;
  std::memcpy(s.Chars, value.data(), n);
  s.Length = static_cast<uint8_t>(n);
}

std::string_view View(const BoundedString& s) { return {s.Chars, s.Length}; }
