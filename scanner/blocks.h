// What a block of 64 bytes of text is to the word reader: masks with one
// bit per byte, the first byte in the lowest bit. Each way of the reader
// makes them with its own instructions. Private to the word reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

constexpr ptrdiff_t kBlock = 64;

// The kinds of a block's bytes, from which its marks are made. A way fills
// the first four; the accented letters and UTF-8's leads come from the way
// where it takes them (kTakesAccents), else from the reader's tables.
struct Classes {
  uint64_t Letters;    // plain letters: a word may begin at them
  uint64_t Word;       // a word takes them: plain letters, digits and '_'
  uint64_t EndBytes;   // 26
  uint64_t High;       // bytes from 80 hex up
  uint64_t Folded;     // accented letters of code page 850 or Windows-1252, a byte each
  uint64_t Pairs;      // the first bytes of the accented letters of UTF-8
  uint64_t Leads;      // UTF-8: bytes from C0 hex up, which may begin a sequence
  uint64_t Combining;  // UTF-8: CC, which begins a combining mark
};

// Lanes from lane up; lane is below 64.
inline uint64_t LanesFrom(size_t lane) { return ~uint64_t{0} << lane; }

// The lowest lane of a mask, 64 when there is none.
inline size_t FirstLane(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)); }

// The lanes up to the lowest of mask, all when there is none.
inline uint64_t LanesTo(uint64_t mask) { return mask ^ (mask - 1); }

// The lanes below the lowest of mask, all when there is none.
inline uint64_t LanesBelow(uint64_t mask) { return ~mask & (mask - 1); }

// Where a reading that begins at the block's first byte finds its words: at
// the first letter of each run of word bytes (the digits and '_' that lead
// the run are passed over), each ending at the byte behind its run.
inline void FindWords(uint64_t letters, uint64_t word, uint64_t& starts, uint64_t& ends) {
  uint64_t others = word & ~letters;
  // Adding the lowest bit of a run of ones carries through the whole run.
  uint64_t leading = others & ~(word << 1);
  uint64_t passed = ((others + leading) ^ others) & others;
  uint64_t taken = word & ~passed;
  starts = taken & ~(taken << 1);
  ends = ~word & (taken << 1);
}
