// Making the word reader's marks of a block, and reading where they do not
// give the next word plainly, written once for every way: a way's file
// defines the pieces way_contract.h asks for, then includes this.
//
// A block is classified once, where a call begins, into the starts and ends
// of its words and its bytes as words take them; most calls then only take
// the next start and end (marked.h). Where a byte must be taken apart before
// a word's end, or a word runs past the block, the reading goes on in blocks
// as without marks, and the marks are taken up again behind the word.
#pragma once

#include "scanner/marked.h"
#include "scanner/read_blocks.h"

namespace {

// The n characters of the marks' bytes from lane from at out, and what
// follows them up to 32 or 64.
inline void CopyUpper(char* out, const WordMarks& m, size_t from, size_t n) {
  std::memcpy(out, m.Upper + from, 32);
  if (n > 32) std::memcpy(out + 32, m.Upper + from + 32, 32);
}

template <TextCode kCode>
BLOCK_TARGET inline void MarkBlockIn(TextInput& in, size_t at) {
  const uint8_t* p = in.Buffer + at;
  Classes c = ClassifyBlock<kCode>(p);
  WordMarks& m = in.Marks;
  m.At = m.Next = at;
  m.Code = in.Code;
  FindWords(c, m.Starts, m.Ends);
  m.Apart = c.Specials | c.Pairs;
  m.Pairs = c.Pairs;
  for (size_t k = 0; k < sizeof m.Upper; k += kPart) StorePart(p + k, m.Upper + k);
  for (uint64_t folded = c.Folded; folded != 0; folded &= folded - 1) {
    size_t a = FirstLane(folded);
    m.Upper[a] = static_cast<char>(ByteTable(kCode)[p[a]]);
  }
}

// The marks of the block at at, for a reading that begins there; false
// where less than two blocks are left in the buffer.
BLOCK_TARGET inline bool MarkBlock(TextInput& in, size_t at) {
  if (in.Len - at < static_cast<size_t>(kReach)) return false;
  if constexpr (kLooksAtAccents) {
    if (in.Code == TextCode::CodePage850) {
      MarkBlockIn<TextCode::CodePage850>(in, at);
      return true;
    }
    if (in.Code == TextCode::Utf8) {
      MarkBlockIn<TextCode::Utf8>(in, at);
      return true;
    }
    if (in.Code == TextCode::Windows1252) {
      MarkBlockIn<TextCode::Windows1252>(in, at);
      return true;
    }
  }
  MarkBlockIn<TextCode::Undecided>(in, at);
  return true;
}

// A word with letters of two bytes, which is nothing else apart, each such
// letter one character.
BLOCK_TARGET bool TakePairedWord(TextInput& in, BoundedString& word) {
  WordMarks& m = in.Marks;
  const uint8_t* p = in.Buffer + m.At;
  uint64_t starts = m.Starts, ends = m.Ends;
  size_t start = FirstLane(starts), end = FirstLane(ends);
  uint64_t pairs = m.Pairs & LanesTo(ends);
  m.Pairs &= ~pairs;
  m.Apart &= ~pairs;
  size_t len = 0, from = start;
  for (; pairs != 0; pairs &= pairs - 1) {
    size_t a = FirstLane(pairs);
    CopyUpper(word.Chars + len, m, from, a - from);
    len += a - from;
    word.Chars[len++] = static_cast<char>(kUtf8Letter[p[a + 1] - 0x80]);
    from = a + 2;
  }
  CopyUpper(word.Chars + len, m, from, end - from);
  len += end - from;
  m.Starts = starts & (starts - 1);
  m.Ends = ends & (ends - 1);
  m.Next = m.At + end + 1;
  return Finish(in, word, p + end + 1, len);
}

// After a word read without the marks, they serve on from where it left the
// text while that lies in their block: the byte before is then one that no
// word takes, so the runs of word bytes behind it are those the marks have,
// or it stands at a 26, which is apart.
BLOCK_TARGET inline bool TakeUpMarks(TextInput& in, bool got) {
  WordMarks& m = in.Marks;
  size_t lane = in.Pos - m.At;
  if (m.Next == kNoMarks || in.Code != m.Code || lane >= static_cast<size_t>(kBlock)) {
    m.Next = kNoMarks;
    return got;
  }
  uint64_t ahead = LanesFrom(lane);
  m.Starts &= ahead;
  m.Ends &= ahead;
  m.Apart &= ahead;
  m.Pairs &= ahead;
  m.Next = in.Pos;
  return got;
}

// Reads on without the marks from where the reading stands: at the call's
// first byte, seeking a word's start from, or at a word's first letter from.
BLOCK_TARGET inline bool ReadOnInBlocks(TextInput& in, BoundedString& word, Phase phase, size_t from) {
  bool got;
  if (phase == kNothingTaken) {
    got = ReadWordInBlocks(in, word);
  } else if (phase == kSeeking) {
    got = SeekInBlocks(in, word, in.Buffer + from);
  } else {
    got = BuildInBlocks(in, word, in.Buffer + from, 0);
  }
  return TakeUpMarks(in, got);
}

// Where the marks do not give the next word plainly, or are not known.
BLOCK_TARGET [[gnu::noinline]] bool ReadWordApart(TextInput& in, BoundedString& word) {
  WordMarks& m = in.Marks;
  Phase phase = kNothingTaken;
  size_t from = in.Pos;
  if ((in.Pos != m.Next || in.Code != m.Code) && !MarkBlock(in, from)) {
    m.Next = kNoMarks;
    return ReadWordInBlocks(in, word);
  }
  for (;;) {
    uint64_t starts = m.Starts, ends = m.Ends;
    uint64_t apart = m.Apart & LanesTo(ends);
    if ((apart & ~m.Pairs) != 0) return ReadOnInBlocks(in, word, phase, from);
    if (ends != 0) {
      if (apart != 0) return TakePairedWord(in, word);
      return TakeMarkedWord(in, word);
    }
    // Nothing apart ahead in the block, and no word that ends in it: the
    // next block begins at the word that runs past this one, or behind it
    // when no word begins in it.
    size_t start = FirstLane(starts);
    if (starts == 0) {
      from = m.At + kBlock;
      phase = from == in.Pos ? kNothingTaken : kSeeking;
    } else if (start == 0) {
      return ReadOnInBlocks(in, word, phase, from);  // a word as long as the block
    } else {
      from = m.At + start;
      phase = kInWord;
    }
    if (!MarkBlock(in, from)) return ReadOnInBlocks(in, word, phase, from);
  }
}

BLOCK_TARGET [[gnu::always_inline]] inline bool ReadWordMarked(TextInput& in, BoundedString& word) {
  if (MarkedPlainly(in)) return TakeMarkedWord(in, word);
  return ReadWordApart(in, word);
}

}  // namespace
