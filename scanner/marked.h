// The word reader's quick way, shared by ReadWord and every way of it: the
// next word straight from the marks that the last call left in the
// TextInput, where they give it plainly. Private to the word reader.
#pragma once

#include <cstring>

#include "console/console.h"
#include "console/textfile.h"
#include "scanner/blocks.h"

// The marks were made or taken up where this call begins, and the word of
// their next start and end has nothing before its end that must be taken
// apart. The text's code needs no test: it changes only from undecided to
// decided, and marks made undecided take every byte from 80 hex up apart.
inline bool MarkedPlainly(const TextInput& in) {
  const WordMarks& m = in.Marks;
  return in.Pos == m.Next && m.Ends != 0 && (m.Apart & LanesTo(m.Ends)) == 0;
}

// Takes that word and the byte that ends it.
inline bool TakeMarkedWord(TextInput& in, BoundedString& word) {
  WordMarks& m = in.Marks;
  uint64_t starts = m.Starts, ends = m.Ends;
  size_t start = FirstLane(starts), end = FirstLane(ends);
  size_t len = end - start;
  // Words of up to 63 characters; one longer than 32 begins in the block's
  // first half.
  std::memcpy(word.Chars, m.Upper + start, 32);
  if (len > 32) std::memcpy(word.Chars + 32, m.Upper + start + 32, 32);
  m.Starts = starts & (starts - 1);
  m.Ends = ends & (ends - 1);
  m.Next = in.Pos = m.At + end + 1;
  word.Length = static_cast<uint8_t>(len);
  return true;
}
