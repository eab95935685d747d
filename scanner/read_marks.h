// The word reader over the marks of blocks of 64 bytes, written once for
// every way: a way's file defines the pieces way_contract.h asks for with
// its instructions, then includes this; each file gets a copy of its own.
//
// A block is classified once, where a call begins, into the starts and ends
// of its words and its bytes as words take them; most calls then only take
// the next start and end (marked.h). A word that runs past its block is
// marked again from its first letter. The careful way goes on where a byte
// must be looked at on its own before a word's end (a 26, a byte of a code
// still to be decided, UTF-8's combining marks and a sequence cut by the
// block's end or followed by a 26), for words longer than a block, and where
// less than two blocks are left in the buffer; the marks are taken up again
// behind its word.
#pragma once

#include "scanner/careful.h"
#include "scanner/characters.h"
#include "scanner/code_choice.h"
#include "scanner/marked.h"
#include "scanner/way_contract.h"

namespace {

// A block is marked only with a second one behind it: its bytes are stored
// a whole vector at a time, up to 32 bytes behind it, and a sequence at its
// end is looked at whole.
constexpr ptrdiff_t kReach = 2 * kBlock;

constexpr uint64_t kLastLane = uint64_t{1} << 63;
constexpr uint64_t kLastFourLanes = uint64_t{15} << 60;

// The n characters of the marks' bytes from lane from at out, and what
// follows them up to 32 or 64.
inline void CopyUpper(char* out, const WordMarks& m, size_t from, size_t n) {
  std::memcpy(out, m.Upper + from, 32);
  if (n > 32) std::memcpy(out + 32, m.Upper + from + 32, 32);
}

// The accented letters and UTF-8's leads of a block from the tables, a byte
// from 80 hex up at a time, for a way that does not take them itself.
template <TextCode kCode>
inline void SortHigh(Classes& c, const uint8_t* p) {
  for (uint64_t high = c.High; high != 0; high &= high - 1) {
    size_t a = FirstLane(high);
    uint64_t bit = high & -high;
    uint8_t b = p[a];
    if constexpr (kCode == TextCode::Utf8) {
      if (b < 0xc0) continue;
      c.Leads |= bit;
      if (b == 0xcc) c.Combining |= bit;
      // The second byte of a lead in the block's last lane stands outside.
      if (b == 0xc3 && a < 63 && (p[a + 1] & 0xc0) == 0x80 && kUtf8Letter[p[a + 1] - 0x80] != 0) c.Pairs |= bit;
    } else {
      if (ByteTable(kCode)[b] != 0) c.Folded |= bit;
    }
  }
}

// The bytes of a block in code page 850 or Windows-1252 that lead a UTF-8
// sequence, which the careful way takes whole: from C2 hex up before a
// continuation byte, so among the bytes from 80 hex up followed by another,
// which are few. The block has a second one behind it.
inline uint64_t Utf8Leads(const uint8_t* p, uint64_t high) {
  uint64_t leads = 0;
  for (uint64_t pairs = high & (high >> 1 | kLastLane); pairs != 0; pairs &= pairs - 1) {
    size_t a = FirstLane(pairs);
    if (IsUtf8Lead(p[a]) && (p[a + 1] & 0xc0) == 0x80) leads |= pairs & -pairs;
  }
  return leads;
}

// Of the leads of a UTF-8 block, those that begin no well-formed sequence
// and are letters of Windows-1252: stray bytes that the careful way takes.
// A block has a second one behind it, so a sequence at its end stands whole.
// Called apart: inline, it slowed the marking of every UTF-8 block by 4%.
[[gnu::noinline]] uint64_t StrayLetters(const uint8_t* p, uint64_t leads) {
  uint64_t stray = 0;
  for (; leads != 0; leads &= leads - 1) {
    size_t a = FirstLane(leads);
    if (kWindowsByte[p[a]] != 0 && SequenceLength(p + a, 4) == 0) stray |= leads & -leads;
  }
  return stray;
}

// Whether one of the four bytes at p is a 26.
inline bool HasEndByte(const uint8_t* p) {
  uint32_t x;
  std::memcpy(&x, p, sizeof x);
  x ^= 0x1a1a1a1au;
  return ((x - 0x01010101u) & ~x & 0x80808080u) != 0;
}

template <TextCode kCode>
BLOCK_TARGET inline void MarkBlockIn(TextInput& in, size_t at) {
  const uint8_t* p = in.Buffer + at;
  Classes c = ClassifyBlock<kCode>(p);
  if constexpr (kCode != TextCode::Undecided && !kTakesAccents) SortHigh<kCode>(c, p);
  WordMarks& m = MarksOf(in);
  uint64_t letters = c.Letters, word = c.Word, careful = c.EndBytes, pairs = 0;
  if constexpr (kCode == TextCode::Undecided) {
    careful |= c.High;  // the careful way decides the code
  } else if constexpr (kCode == TextCode::Utf8) {
    pairs = c.Pairs;
    uint64_t both = pairs | pairs << 1;
    letters |= both;
    word |= both;
    // A sequence that ends a word is taken whole with it; taken a byte at a
    // time, a 26 behind it would end the next call's search.
    uint64_t near = c.EndBytes >> 2 | c.EndBytes >> 3 | c.EndBytes >> 4;
    if (HasEndByte(p + kBlock)) near |= kLastFourLanes;
    uint64_t others = c.Leads & ~pairs;
    careful |= (others & (kLastLane | near)) | (c.Combining & c.Letters << 1);
    if (uint64_t rest = others & ~careful; rest != 0) careful |= StrayLetters(p, rest);
  } else {
    letters |= c.Folded;
    word |= c.Folded;
    careful |= Utf8Leads(p, c.High);
  }
  m.At = m.Next = at;
  m.Fill = in.Refills;
  m.Code = in.Code;
  FindWords(letters, word, m.Starts, m.Ends);
  m.Apart = careful | pairs;
  m.Pairs = pairs;
  // Kept apart from Apart and Pairs: a load of both at once would wait for
  // the two stores behind it.
  m.Careful = careful;
  for (size_t k = 0; k < sizeof m.Upper; k += kVectorBytes) StoreVector(p + k, m.Upper + k);
  if constexpr (kCode == TextCode::CodePage850 || kCode == TextCode::Windows1252) {
    for (uint64_t folded = c.Folded; folded != 0; folded &= folded - 1) {
      size_t a = FirstLane(folded);
      m.Upper[a] = static_cast<char>(ByteTable(kCode)[p[a]]);
    }
  }
}

// The marks of the block at at, for a reading that begins there; false
// where less than two blocks are left in the buffer.
BLOCK_TARGET inline bool MarkBlock(TextInput& in, size_t at) {
  if (in.Len - at < static_cast<size_t>(kReach)) return false;
  switch (in.Code) {
    case TextCode::CodePage850: MarkBlockIn<TextCode::CodePage850>(in, at); break;
    case TextCode::Utf8: MarkBlockIn<TextCode::Utf8>(in, at); break;
    case TextCode::Windows1252: MarkBlockIn<TextCode::Windows1252>(in, at); break;
    // Mac Roman, which is rare, too: every byte from 80 hex up careful.
    default: MarkBlockIn<TextCode::Undecided>(in, at); break;
  }
  return true;
}

// A word with letters of two bytes, which is nothing else apart, each such
// letter one character.
BLOCK_TARGET bool TakePairedWord(TextInput& in, BoundedString& word) {
  WordMarks& m = MarksOf(in);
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

// Goes on carefully from where the reading stands: at the call's first
// byte, seeking a word's start from (the byte before it taken), or at a
// word's first letter from. Behind the word the marks serve on while that
// lies in their block: the byte before is then one that no word takes, so
// the runs of word bytes behind it are those the marks have, or it stands
// at a 26, which is apart. Not behind a UTF-8 sequence in a code of one
// byte per character, whose bytes the marks may have taken for letters: the
// byte before is then a continuation byte.
inline bool GoCarefully(TextInput& in, BoundedString& word, Phase phase, size_t from) {
  bool got = ReadWordCarefully(in, word, in.Buffer + from, 0, phase, 0);
  WordMarks& m = MarksOf(in);
  size_t lane = in.Pos - m.At;
  if (m.Fill != in.Refills || in.Code != m.Code || lane >= static_cast<size_t>(kBlock) ||
      (in.Code != TextCode::Utf8 && in.Pos > 0 && (in.Buffer[in.Pos - 1] & 0xc0) == 0x80)) {
    m.Next = kNoMarks;
    return got;
  }
  uint64_t ahead = LanesFrom(lane);
  m.Starts &= ahead;
  m.Ends &= ahead;
  m.Apart &= ahead;
  m.Pairs &= ahead;
  m.Careful &= ahead;
  m.Next = in.Pos;
  return got;
}

// Where the marks do not give the next word plainly, or are not known.
BLOCK_TARGET [[gnu::noinline]] bool ReadWordApart(TextInput& in, BoundedString& word) {
  if (in.Code == TextCode::Undecided && in.Taken == 0 && in.Pos == 0) DecideAtStart(in);
  WordMarks& m = MarksOf(in);
  Phase phase = kNothingTaken;
  size_t from = in.Pos;
  if ((in.Pos != m.Next || m.Fill != in.Refills || in.Code != m.Code) && !MarkBlock(in, from)) {
    m.Next = kNoMarks;
    return ReadWordCarefully(in, word, in.Buffer + from, 0, kNothingTaken, 0);
  }
  for (;;) {
    uint64_t starts = m.Starts, ends = m.Ends;
    uint64_t careful = m.Careful;
    if (ends != 0) {
      uint64_t upto = LanesTo(ends);
      if ((careful & upto) != 0) return GoCarefully(in, word, phase, from);
      if ((m.Apart & upto) != 0) return TakePairedWord(in, word);
      return TakeMarkedWord(in, word);
    }
    // No word ends in the block: the next block begins at the word that
    // runs past this one, which is marked again from its first letter, or
    // behind the block when no word begins in it.
    if ((careful & LanesBelow(starts)) != 0) return GoCarefully(in, word, phase, from);
    size_t start = FirstLane(starts);
    // In a code of one byte per character the letter a word starts at may
    // lead a UTF-8 sequence, which is looked at on its own: seeking goes on
    // from there.
    Phase atStart = (careful & starts & -starts) == 0 ? kInWord : m.At + start == in.Pos ? kNothingTaken : kSeeking;
    if (starts == 0) {
      from = m.At + kBlock;
      phase = from == in.Pos ? kNothingTaken : kSeeking;
    } else if (start == 0) {
      return GoCarefully(in, word, atStart, m.At);  // a word as long as the block
    } else {
      from = m.At + start;
      phase = atStart;
    }
    if (!MarkBlock(in, from)) return GoCarefully(in, word, phase, from);
  }
}

BLOCK_TARGET [[gnu::always_inline]] inline bool ReadWordMarked(TextInput& in, BoundedString& word) {
  if (MarkedPlainly(in)) return TakeMarkedWord(in, word);
  return ReadWordApart(in, word);
}

}  // namespace
