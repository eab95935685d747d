// Text files read one byte at a time over a 64 KiB buffer.
//
// Reading past the end gives 26 and stays put; the end test is true when no
// byte is left or the next byte is 26. The buffer is public so that the word
// reader can walk it directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"

constexpr uint8_t kEndByte = 26;
constexpr size_t kTextBufferSize = 64 * 1024;

struct TextInput {
  int Fd;
  bool Open;
  bool Ended;         // the system has no more data
  bool FromTerminal;  // standard input is our terminal: typed lines
  size_t Pos;
  size_t Len;
  uint8_t Buffer[kTextBufferSize];
};

// Read-only under the whole name, a leading ~ expanded; an empty name reads
// standard input.
void OpenText(TextInput& f, const BoundedString& name, Where at = Where::current());
void CloseText(TextInput& f, Where at = Where::current());

// Refills an exhausted buffer; false when the data has ended.
bool FillText(TextInput& f, Where at = Where::current());

inline uint8_t ReadByte(TextInput& f, Where at = Where::current()) {
  if (f.Pos < f.Len || FillText(f, at)) return f.Buffer[f.Pos++];
  return kEndByte;
}

inline bool AtEnd(TextInput& f, Where at = Where::current()) {
  if (f.Pos == f.Len && !FillText(f, at)) return true;
  return f.Buffer[f.Pos] == kEndByte;
}

// The run-time error number for a failed open (errno) of path.
int OpenErrorNumber(int error, const char* path);
// The run-time error number for a failed read (errno).
int ReadErrorNumber(int error);
