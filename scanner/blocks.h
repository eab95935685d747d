// What a block of 64 bytes of text is to the word reader: masks with one
// bit per byte, the first byte in the lowest bit. Each way of the reader
// makes them with its own instructions. Private to the word reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

constexpr ptrdiff_t kBlock = 64;

struct Block {
  // Where a search for a word's start stops: plain letters, bytes from 80
  // hex up (whose character may be a letter) and 26 (whose end test may end
  // the search).
  uint64_t Stops;
  // Bytes a word does not take as they are: all but plain letters, digits
  // and '_'. The first of them behind a word's start ends it or begins a
  // character from 80 hex up.
  uint64_t Others;
};

// A way classifies a block a part at a time: a part's masks have the lanes
// behind it no stops and all others.
//
// The first look at the bytes where a call begins, which settles most
// words: the masks of a block's first part. Where the way can, the accented
// letters of the text's code are no others there, and Accents marks their
// first bytes.
struct Look {
  uint64_t Stops;
  uint64_t Others;
  uint64_t Accents;
};

// Lanes from lane up; lane is below 64.
inline uint64_t LanesFrom(size_t lane) { return ~uint64_t{0} << lane; }

// The lowest lane of a mask, 64 when there is none.
inline size_t FirstLane(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)); }

// The kinds of a whole block's bytes, from which its marks are made.
struct Classes {
  uint64_t Letters;   // a word may begin at them
  uint64_t Word;      // a word takes them: letters, digits and '_'
  uint64_t Specials;  // taken on their own: 26, and bytes from 80 hex up that are no letter of the text's code
  uint64_t Folded;    // accented letters of code page 850, a byte each
  uint64_t Pairs;     // the first bytes of the accented letters of UTF-8
};

// Where a reading that begins at the block's first byte finds its words: at
// the first letter of each run of word bytes (the digits and '_' that lead
// the run are passed over), each ending at the byte behind its run.
inline void FindWords(const Classes& c, uint64_t& starts, uint64_t& ends) {
  uint64_t others = c.Word & ~c.Letters;
  // Adding the lowest bit of a run of ones carries through the whole run.
  uint64_t leading = others & ~(c.Word << 1);
  uint64_t passed = ((others + leading) ^ others) & others;
  uint64_t taken = c.Word & ~passed;
  starts = taken & ~(taken << 1);
  ends = ~c.Word & (taken << 1);
}

// The lanes up to the lowest of mask, all when there is none.
inline uint64_t LanesTo(uint64_t mask) { return mask ^ (mask - 1); }
