// The word reader over blocks of 64 bytes, written once for every way: a
// way's file defines ClassifyBlock and StoreUpper with its instructions and
// BLOCK_TARGET as the instruction set they need, then includes this; each
// file gets a copy of its own.
//
// A word's start and end come from the block's masks. A character from 80
// hex up is taken on its own, in the text's code, and the masks serve on
// behind it. Where less than two blocks are left in the buffer, the careful
// way goes on: the end of the data and its 26 are met only there, and a
// byte 26 inside the buffer keeps its rules through the masks.
#pragma once

#include "scanner/blocks.h"
#include "scanner/careful.h"
#include "scanner/characters.h"

#ifndef BLOCK_TARGET
#error "include the way's ClassifyBlock and StoreUpper first"
#endif

namespace {

// A block is looked at only with a second one behind it: StoreUpper takes a
// whole block from where a word's piece begins, and a character from 80 hex
// up at its last lane stands whole in the buffer, so TakeHigh never refills.
constexpr ptrdiff_t kReach = 2 * kBlock;

// Longer words go on carefully: StoreUpper writes a whole block.
constexpr size_t kLongestStored = kMaxLength - kBlock;

// Builds the word whose next character begins at p, with len characters
// so far.
BLOCK_TARGET [[gnu::noinline]] bool BuildInBlocks(TextInput& in, BoundedString& word, const uint8_t* p, size_t len) {
  const uint8_t* e = in.Buffer + in.Len;
  for (;;) {
    if (e - p < kReach) return ReadWordCarefully(in, word, p, len, kInWord, len > 0 ? p[-1] : 0);
    uint64_t others = ClassifyBlock(p).Others;
    size_t lane = 0;
    while (lane < static_cast<size_t>(kBlock)) {
      // Behind the word's first letter, so the byte before p + lane is in
      // the buffer.
      if (len > kLongestStored) return ReadWordCarefully(in, word, p + lane, len, kInWord, *(p + lane - 1));
      // All the block is stored; the word's own are counted.
      StoreUpper(p + lane, word.Chars + len);
      uint64_t ends = others & LanesFrom(lane);
      if (ends == 0) {
        len += static_cast<size_t>(kBlock) - lane;
        lane = kBlock;
        break;
      }
      size_t end = FirstLane(ends);
      len += end - lane;
      if (p[end] < 0x80) return Finish(in, word, p + end + 1, len);  // the separator is taken too
      TakenCharacter t = TakeHigh(in, p + end, e, *(p + end - 1));
      if (t.Gives == 0) return Finish(in, word, t.Next, len);  // the separator is taken too
      if (t.Gives != kPassed) word.Chars[len++] = static_cast<char>(t.Gives);
      lane = static_cast<size_t>(t.Next - p);
    }
    p += lane;
  }
}

// Seeks a word's start from p; the byte before p is taken.
BLOCK_TARGET [[gnu::noinline]] bool SeekInBlocks(TextInput& in, BoundedString& word, const uint8_t* p) {
  const uint8_t* e = in.Buffer + in.Len;
  for (;;) {
    if (e - p < kReach) return ReadWordCarefully(in, word, p, 0, kSeeking, 0);
    uint64_t stops = ClassifyBlock(p).Stops;
    size_t lane = 0;
    while (lane < static_cast<size_t>(kBlock)) {
      uint64_t ahead = stops & LanesFrom(lane);
      if (ahead == 0) {
        lane = kBlock;
        break;
      }
      size_t k = FirstLane(ahead);
      if (p[k] == kEndByte) return Finish(in, word, p + k, 0);  // the end test after the byte before
      if (p[k] < 0x80) return BuildInBlocks(in, word, p + k, 0);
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

// Most words lie whole in the first look where the call begins: their start
// and end come from its masks. The rest goes on apart, so that this way
// keeps its values in registers. Code is the text's where the way looks at
// its accented letters, else Undecided: bytes from 80 hex up end the look.
template <TextCode kCode>
BLOCK_TARGET inline bool ReadWordInLook(TextInput& in, BoundedString& word, const uint8_t* p) {
  Look look = LookAt<kCode>(p);
  // The call's first byte is taken even when it is a 26: only the end test
  // after it looks for one.
  uint64_t stops = look.Stops & LanesFrom(*p == kEndByte);
  if (stops == 0) return SeekInBlocks(in, word, p + kLook);
  size_t start = FirstLane(stops);
  if (p[start] >= 0x80 || p[start] == kEndByte) return SeekInBlocks(in, word, p + start);
  uint64_t ends = look.Others & ~(stops ^ (stops - 1));  // behind the start, not waiting for its number
  size_t end = FirstLane(ends);
  uint64_t accents = look.Accents & ~ends & (ends - 1);  // all behind the start
  if (end == kLook || p[end] >= 0x80 || (accents & (accents - 1)) != 0) return BuildInBlocks(in, word, p + start, 0);
  StoreLook(p + start, word.Chars);
  size_t len = end - start;
  // One accented letter at most. With none, a = 64 and what is written lies
  // behind the word.
  size_t a = FirstLane(accents);
  if constexpr (kCode == TextCode::CodePage850) {
    word.Chars[a - start] = static_cast<char>(kWordByte[p[a]]);
  } else if constexpr (kCode == TextCode::Utf8) {
    word.Chars[a - start] = static_cast<char>(kUtf8Letter[(p[a + 1] - 0x80) & 0x3f]);
    StoreLook(p + a + 2, word.Chars + a - start + 1);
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
