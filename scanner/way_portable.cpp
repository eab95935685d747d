// The portable way: a block is eight vectors of one 64-bit word each, eight
// byte lanes with no carry crossing a lane.
#include <cstring>

#include "scanner/blocks.h"
#include "scanner/ways.h"

#define BLOCK_TARGET

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kTops = 0x8080808080808080ull;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bytes in memory order, the first in the lowest lane, on any machine.
uint64_t Little(uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Lanes of x (each below 80 hex) from lo to hi, marked by their top bit.
constexpr uint64_t InRange(uint64_t x, uint8_t lo, uint8_t hi) {
  return (x + kOnes * (0x80 - lo)) & ~(x + kOnes * (0x7f - hi)) & kTops;
}

// Lanes holding 'A' to 'Z' or 'a' to 'z'.
uint64_t PlainLetters(uint64_t x) {
  uint64_t folded = (x & ~kTops) | kOnes * 0x20;  // what would be lower case
  return InRange(folded, 'a', 'z') & ~x;          // no lane from 80 hex up
}

// Lanes that hold b.
uint64_t LanesOf(uint64_t x, uint8_t b) {
  uint64_t v = x ^ (kOnes * b);
  return ~(((v & ~kTops) + ~kTops) | v) & kTops;
}

// The top bits of the lanes gathered into eight bits, the first lane lowest.
uint64_t MaskOf(uint64_t tops) { return (tops * 0x0002040810204081ull) >> 56; }

constexpr size_t kVectorBytes = 8;

// A vector's letters, word bytes, 26s and bytes from 80 hex up, marked by
// their lanes' top bits.
struct Kinds {
  uint64_t Letters;
  uint64_t Word;
  uint64_t EndBytes;
  uint64_t High;
};

[[gnu::always_inline]] inline Kinds KindsOf(const uint8_t* p) {
  uint64_t x = Little(Load8(p));
  uint64_t letters = PlainLetters(x);
  uint64_t high = x & kTops;
  uint64_t digits = InRange(x & ~kTops, '0', '9') & ~high;
  return Kinds{letters, letters | digits | LanesOf(x, '_'), LanesOf(x, kEndByte), high};
}

// The vector from p upper-cased at out.
[[gnu::always_inline]] inline void StoreVector(const uint8_t* p, char* out) {
  uint64_t x = Load8(p);
  uint64_t lower = PlainLetters(x) & (x << 2);  // the bit of case, moved to the top
  uint64_t upper = x - (lower >> 2);
  std::memcpy(out, &upper, sizeof upper);
}

}  // namespace

#include "scanner/classify_vectors.h"
#include "scanner/read_marks.h"

bool ReadWordPortable(TextInput& in, BoundedString& word) { return ReadWordMarked(in, word); }
