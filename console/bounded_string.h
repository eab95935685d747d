// BoundedString, the words and lines of both programs, and the order in
// which words sort.
#pragma once

#include <cstdint>
#include <string_view>

// 0 to 255 bytes with their length; see CompareStrings for the order.
struct BoundedString {
  uint8_t Length;
  char Chars[255];
};

constexpr int kMaxLength = 255;

// A longer value keeps its first 255 bytes.
void AssignString(BoundedString& s, std::string_view value);
std::string_view View(const BoundedString& s);
// Byte order over the common length, then the shorter first: <0, 0, >0.
int CompareStrings(const BoundedString& a, const BoundedString& b);
