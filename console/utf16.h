// UTF-16 code units made into UTF-8 as a text is read, so that the word
// reader reads a UTF-16 text by the rules of UTF-8: a surrogate pair is one
// character, and a lone surrogate or an odd last byte becomes the byte FF,
// which begins no UTF-8 sequence and so is one separator.
#pragma once

#include <cstddef>
#include <cstdint>

// The order of a unit's two bytes; ByMark: little-endian when the text
// begins with FF FE, else big-endian.
enum class UnitOrder : uint8_t { None, Little, Big, ByMark };

struct Utf16Units {
  UnitOrder Order;
  bool Ended;  // no more bytes will come behind those held
  size_t Pos;
  size_t Len;
  uint8_t Bytes[64 * 1024];
};

// Makes whole characters from the bytes held into out, at most room bytes
// (at least 4), and takes them; the last unit or pair is made only when it
// stands whole or, once Ended, as it is. Returns the bytes made.
size_t MakeUtf8(Utf16Units& u, uint8_t* out, size_t room);
