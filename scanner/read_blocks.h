// The word reader over blocks of 64 bytes, written once for every way: a
// way's file defines the pieces way_contract.h asks for with its
// instructions, then includes read_marks.h, which includes this; each file
// gets a copy of its own.
//
// A word's start and end come from the masks of the block where they lie,
// classified a part at a time as far as the reading needs. A character from
// 80 hex up is taken on its own, in the text's code, and the masks serve on
// behind it. Where less than two blocks are left in the buffer, the careful
// way goes on: the end of the data and its 26 are met only there, and a
// byte 26 inside the buffer keeps its rules through the masks.
#pragma once

#include "scanner/blocks.h"
#include "scanner/careful.h"
#include "scanner/characters.h"
#include "scanner/way_contract.h"

namespace {

// A block is looked at only with a second one behind it: a word's piece is
// stored a whole part at a time, and a character from 80 hex up at the
// block's last lane stands whole in the buffer, so TakeHigh never refills.
constexpr ptrdiff_t kReach = 2 * kBlock;

// Longer words go on carefully, so that a block's worth of parts fits.
constexpr size_t kLongestStored = kMaxLength - kBlock;

// The masks of the block at p, known for its lanes below Known and 0 from
// there.
struct Classified {
  Block Masks;
  size_t Known;
};

BLOCK_TARGET inline void ClassifyNextPart(Classified& c, const uint8_t* p) {
  Block part = ClassifyPart(p + c.Known);
  c.Masks.Stops |= part.Stops << c.Known;
  c.Masks.Others |= (part.Others & ~LanesFrom(kPart)) << c.Known;
  c.Known += kPart;
}

// The n bytes from p upper-cased at out, and what follows them to the end
// of the last part.
BLOCK_TARGET inline void StoreUpper(const uint8_t* p, char* out, size_t n) {
  for (size_t k = 0; k < n; k += kPart) StorePart(p + k, out + k);
}

// Builds the word whose next character begins at p, with len characters
// so far.
BLOCK_TARGET bool BuildInBlocks(TextInput& in, BoundedString& word, const uint8_t* p, size_t len) {
  const uint8_t* e = in.Buffer + in.Len;
  for (;;) {
    if (e - p < kReach) return ReadWordCarefully(in, word, p, len, kInWord, len > 0 ? p[-1] : 0);
    Classified c{{0, 0}, 0};
    size_t lane = 0;
    while (lane < static_cast<size_t>(kBlock)) {
      // Behind the word's first letter, so the byte before p + lane is in
      // the buffer.
      if (len > kLongestStored) return ReadWordCarefully(in, word, p + lane, len, kInWord, *(p + lane - 1));
      uint64_t ends;
      while ((ends = c.Masks.Others & LanesFrom(lane)) == 0 && c.Known < static_cast<size_t>(kBlock)) {
        ClassifyNextPart(c, p);
      }
      size_t end = ends != 0 ? FirstLane(ends) : kBlock;
      StoreUpper(p + lane, word.Chars + len, end - lane);
      len += end - lane;
      lane = end;
      if (ends == 0) break;
      if (p[end] < 0x80) return Finish(in, word, p + end + 1, len);  // the separator is taken too
      if (in.Code == TextCode::Undecided) return ReadWordCarefully(in, word, p + end, len, kInWord, *(p + end - 1));
      TakenCharacter t = TakeHigh(in, p + end, e, *(p + end - 1));
      if (t.Gives == 0) return Finish(in, word, t.Next, len);  // the separator is taken too
      if (t.Gives != kPassed) word.Chars[len++] = static_cast<char>(t.Gives);
      lane = static_cast<size_t>(t.Next - p);
    }
    p += lane;
  }
}

// Seeks a word's start from p; the byte before p is taken.
BLOCK_TARGET bool SeekInBlocks(TextInput& in, BoundedString& word, const uint8_t* p) {
  const uint8_t* e = in.Buffer + in.Len;
  for (;;) {
    if (e - p < kReach) return ReadWordCarefully(in, word, p, 0, kSeeking, 0);
    Classified c{{0, 0}, 0};
    size_t lane = 0;
    while (lane < static_cast<size_t>(kBlock)) {
      uint64_t ahead;
      while ((ahead = c.Masks.Stops & LanesFrom(lane)) == 0 && c.Known < static_cast<size_t>(kBlock)) {
        ClassifyNextPart(c, p);
      }
      if (ahead == 0) {
        lane = kBlock;
        break;
      }
      size_t k = FirstLane(ahead);
      if (p[k] == kEndByte) return Finish(in, word, p + k, 0);  // the end test after the byte before
      if (p[k] < 0x80) return BuildInBlocks(in, word, p + k, 0);
      if (in.Code == TextCode::Undecided) return ReadWordCarefully(in, word, p + k, 0, kSeeking, 0);
      TakenCharacter t = TakeHigh(in, p + k, e, 0);
      if (t.Gives != 0) {
        word.Chars[0] = static_cast<char>(t.Gives);
        return BuildInBlocks(in, word, t.Next, 1);
      }
      lane = static_cast<size_t>(t.Next - p);
    }
    p += lane;
  }
}

// Most words lie whole in the first part of the block where the call
// begins: their start and end come from one look at it. The rest goes on
// apart, and each code's look is a function of its own, so that each keeps
// its values in registers. Code is the text's where the way looks at its
// accented letters, else Undecided: bytes from 80 hex up end the look.
template <TextCode kCode>
BLOCK_TARGET inline Look LookAt(const uint8_t* p) {
  if constexpr (kCode == TextCode::Undecided) {
    Block b = ClassifyPart(p);
    return Look{b.Stops, b.Others, 0};
  } else {
    return LookAtAccents<kCode>(p);
  }
}

template <TextCode kCode>
BLOCK_TARGET [[gnu::noinline]] bool ReadWordInLook(TextInput& in, BoundedString& word, const uint8_t* p) {
  Look look = LookAt<kCode>(p);
  // The call's first byte is taken even when it is a 26: only the end test
  // after it looks for one.
  uint64_t stops = look.Stops & LanesFrom(*p == kEndByte);
  if (stops == 0) return SeekInBlocks(in, word, p + kPart);
  size_t start = FirstLane(stops);
  if (p[start] >= 0x80 || p[start] == kEndByte) return SeekInBlocks(in, word, p + start);
  uint64_t ends = look.Others & LanesFrom(start);
  size_t end = FirstLane(ends);
  uint64_t accents = look.Accents & ~ends & (ends - 1);  // all behind the start
  if (end == kPart || p[end] >= 0x80 || (accents & (accents - 1)) != 0) return BuildInBlocks(in, word, p + start, 0);
  StorePart(p + start, word.Chars);
  size_t len = end - start;
  // One accented letter at most. With none, a = 64 and what is written lies
  // behind the word.
  size_t a = FirstLane(accents);
  if constexpr (kCode == TextCode::CodePage850) {
    word.Chars[a - start] = static_cast<char>(kWordByte[p[a]]);
  } else if constexpr (kCode == TextCode::Utf8) {
    word.Chars[a - start] = static_cast<char>(kUtf8Letter[(p[a + 1] - 0x80) & 0x3f]);
    StorePart(p + a + 2, word.Chars + a - start + 1);
    len -= accents != 0;
  }
  return Finish(in, word, p + end + 1, len);  // the separator is taken too
}

BLOCK_TARGET inline bool ReadWordInBlocks(TextInput& in, BoundedString& word) {
  const uint8_t* p = in.Buffer + in.Pos;
  if (in.Buffer + in.Len - p < kReach) return ReadWordCarefully(in, word, p, 0, kNothingTaken, 0);
  if constexpr (kLooksAtAccents) {
    if (in.Code == TextCode::CodePage850) return ReadWordInLook<TextCode::CodePage850>(in, word, p);
    if (in.Code == TextCode::Utf8) return ReadWordInLook<TextCode::Utf8>(in, word, p);
  }
  return ReadWordInLook<TextCode::Undecided>(in, word, p);
}

}  // namespace
