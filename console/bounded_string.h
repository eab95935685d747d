// BoundedString, the words and lines of both programs.
#pragma once

#include <cstdint>
#include <string_view>

// 0 to 255 bytes with their length.
struct BoundedString {
  uint8_t Length;
  char Chars[255];
};

constexpr int kMaxLength = 255;

// A longer value keeps its first 255 bytes.
void AssignString(BoundedString& s, std::string_view value);
std::string_view View(const BoundedString& s);
