// The word reader's marks, kept in the TextInput's room for them between
// calls, and its quick way: the next word straight from the marks, where
// they give it plainly. Private to the word reader.
#pragma once

#include <cstring>
#include <new>

#include "console/console.h"
#include "console/textfile.h"
#include "scanner/blocks.h"

// The marks of the 64 bytes from Buffer + At, one bit per byte, the first
// byte lowest: good for a call that begins at Next while the text files'
// count of refills is Fill, and for the lanes from Next on.
constexpr size_t kNoMarks = SIZE_MAX;

// Fields that calls change alike lie apart: the compiler would load two
// neighbours as one vector, which waits until the two stores that wrote
// them are done.
struct WordMarks {
  // The block's bytes as words take them, and 32 more; first, where the
  // room's alignment lets whole vectors be stored.
  char Upper[96];
  uint64_t Starts;  // the words' first letters
  size_t At;
  uint64_t Ends;   // the bytes that end them
  size_t Next;     // kNoMarks when nothing is known
  uint64_t Apart;  // bytes a word is not taken plainly across: the careful ones and
  uint64_t Fill;   // 0, which no text has, when nothing is known
  uint64_t Pairs;  // the first bytes of letters of two bytes
  TextCode Code;
  uint64_t Careful;  // bytes to be looked at on their own, by the careful way
};

static_assert(sizeof(WordMarks) <= kReaderStateBytes && alignof(WordMarks) <= 64);

// The room is an array of bytes, in which the marks live without being
// made: all zero, they know nothing. A plain cast reaches them: through
// std::launder the compiler reloaded every field at every call.
inline WordMarks& MarksOf(TextInput& in) { return *reinterpret_cast<WordMarks*>(in.ReaderState); }
inline const WordMarks& MarksOf(const TextInput& in) { return *reinterpret_cast<const WordMarks*>(in.ReaderState); }

// The marks were made or taken up where this call begins, and the word of
// their next start and end has nothing before its end that must be taken
// apart. The text's code needs no test: it changes only from undecided to
// decided, and marks made undecided take every byte from 80 hex up apart.
inline bool MarkedPlainly(const TextInput& in) {
  const WordMarks& m = MarksOf(in);
  return in.Pos == m.Next && m.Fill == in.Refills && m.Ends != 0 && (m.Apart & LanesTo(m.Ends)) == 0;
}

// Takes that word and the byte that ends it.
inline bool TakeMarkedWord(TextInput& in, BoundedString& word) {
  WordMarks& m = MarksOf(in);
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
