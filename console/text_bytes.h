// Inside the console module: a text read one byte at a time, as the tests
// walk one beside the word reader, which walks the buffer itself. Reading
// past the end gives 26 and stays put; the end test is true when no byte is
// left or the next byte is 26.
#pragma once

#include <cstdint>

#include "console/basics.h"
#include "console/textfile.h"

inline uint8_t ReadByte(TextInput& f, Where at = Where::current()) {
  if (f.Pos < f.Len || FillText(f, at)) return f.Buffer[f.Pos++];
  return kEndByte;
}

inline bool AtEnd(TextInput& f, Where at = Where::current()) {
  if (f.Pos == f.Len && !FillText(f, at)) return true;
  return f.Buffer[f.Pos] == kEndByte;
}
