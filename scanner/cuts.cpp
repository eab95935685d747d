/*
 * Searches given bytes, keeping no state, for a cut between words and for signs of the text's
 * code, by the word reader's own table and UTF-16 test.
 */
#include "scanner/cuts.h"

#include <cstring>

#include "scanner/characters.h"
#include "scanner/scanner.h"

namespace {

// The range test comes first, as a UTF-16 unit can lie past the table's 256 entries.
constexpr bool EndsWords(unsigned c) { return c < 0x80 && c != kEndByte && kWordByte[c] == 0; }

unsigned UnitAt(const uint8_t* b, bool big) { return big ? b[0] << 8 | b[1] : b[1] << 8 | b[0]; }

}  // namespace

size_t CutAfter(const uint8_t* b, size_t n, UnitOrder order) {
  if (order == UnitOrder::Little || order == UnitOrder::Big) {
    bool big = order == UnitOrder::Big;
    // Two whole units must fit: with n = 7, i takes 0 and 2.
    for (size_t i = 0; i + 4 <= n; i += 2) {
      if (EndsWords(UnitAt(b + i, big)) && UnitAt(b + i + 2, big) != kEndByte) return i + 2;
    }
    return kNoCut;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    if (EndsWords(b[i]) && b[i + 1] != kEndByte) return i + 1;
  }
  return kNoCut;
}

UnitOrder TextUnitOrder(const uint8_t* b, size_t n) {
  if (n < 2) return UnitOrder::None;
  if (b[0] == 0xff && b[1] == 0xfe) return UnitOrder::Little;
  if (b[0] == 0xfe && b[1] == 0xff) return UnitOrder::Big;
  // As DecideAtStart: only a zero byte among the first four looks further.
  if (std::memchr(b, 0, n < 4 ? n : 4) == nullptr) return UnitOrder::None;
  return Utf16OrderOfStart(b, n);
}

size_t WhereCodeIsDecided(const uint8_t* b, size_t n) {
  // 64 bytes at a time, which the compiler makes a few vector operations.
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint8_t any = 0;
    for (size_t k = 0; k < 64; ++k) any |= b[i + k];
    if (any >= 0x80) break;
  }
  // Finds the exact byte in the block that stopped the loop above, or in the shorter tail.
  for (; i < n; ++i) {
    if (b[i] >= 0x80) return i;
  }
  return n;
}
