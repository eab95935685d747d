#include "scanner/scanner.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scanner/characters.h"

namespace {

bool IsPlainLetter(uint8_t c) { return IsLetter(Upper(c)); }

// Where the search may stop at a call's first byte: a plain letter, or a byte
// from 80 hex up, whose character may be one.
constexpr std::array<bool, 256> MakeFirstStops() {
  std::array<bool, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = i >= 0x80 || IsLetter(Upper(static_cast<uint8_t>(i)));
  return t;
}

constexpr std::array<bool, 256> kFirstStops = MakeFirstStops();

bool StopsFirst(uint8_t c) { return kFirstStops[c]; }

// Plain text is looked at a window of bytes at a time, one byte to a lane,
// the first byte in the lowest. A byte from 80 hex up begins a character
// that is taken on its own, in the text's code. Elsewhere than on
// little-endian machines every byte is taken on its own.
constexpr bool kLanes = std::endian::native == std::endian::little;

// The window's kinds at once: plain letters; where a search stops (letters,
// bytes from 80 hex up, 26); what a word takes as it is, upper-cased; and
// the bytes from 80 hex up.
template <typename Bits>
struct KindsOf {
  Bits Letters;
  Bits Stops;
  Bits Taken;
  Bits High;
};

#if defined(__SSE2__)

// Sixteen lanes; a mask has one bit per lane.
using LaneMask = uint32_t;
using Kinds = KindsOf<LaneMask>;
constexpr ptrdiff_t kWindow = 16;
constexpr uint32_t kFirstLane = 1;

__m128i Bytes(int c) { return _mm_set1_epi8(static_cast<char>(c)); }

// Lanes from lo to lo + count - 1, as unsigned bytes.
__m128i InRange(__m128i x, int lo, int count) {
  __m128i shifted = _mm_xor_si128(_mm_sub_epi8(x, Bytes(lo)), Bytes(0x80));
  return _mm_cmplt_epi8(shifted, Bytes(count - 0x80));
}

__m128i PlainLetters(__m128i x) { return InRange(_mm_and_si128(x, Bytes(0xdf)), 'A', 26); }

uint32_t Mask(__m128i lanes) { return static_cast<uint32_t>(_mm_movemask_epi8(lanes)); }

size_t FirstLane(uint32_t mask) { return static_cast<size_t>(std::countr_zero(mask)); }
bool InLane(uint32_t mask, size_t lane) { return (mask >> lane & 1) != 0; }
uint32_t LanesFrom(size_t lane) { return 0xffffu << lane & 0xffffu; }

[[gnu::always_inline]] inline Kinds LookAt(const uint8_t* p) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i letters = PlainLetters(x);
  __m128i taken = _mm_or_si128(_mm_or_si128(letters, InRange(x, '0', 10)), _mm_cmpeq_epi8(x, Bytes('_')));
  uint32_t high = Mask(x);
  uint32_t plain = Mask(letters);
  return Kinds{plain, plain | high | Mask(_mm_cmpeq_epi8(x, Bytes(kEndByte))), Mask(taken), high};
}

// The window from p upper-cased at out.
void StoreUpper(const uint8_t* p, char* out) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i lower = _mm_and_si128(PlainLetters(x), x);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(x, _mm_and_si128(lower, Bytes(0x20))));
}

#else

// Eight lanes in a 64-bit word; a mask has the top bit of a lane set.
using LaneMask = uint64_t;
using Kinds = KindsOf<LaneMask>;
constexpr ptrdiff_t kWindow = 8;
constexpr uint64_t kFirstLane = 0x80;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kTops = 0x8080808080808080ull;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Lanes of x (each below 80 hex) from lo to hi; no carry crosses a lane.
constexpr uint64_t InRange(uint64_t x, uint8_t lo, uint8_t hi) {
  return (x + kOnes * (0x80 - lo)) & ~(x + kOnes * (0x7f - hi)) & kTops;
}

// Lanes holding 'A' to 'Z' or 'a' to 'z'.
uint64_t PlainLetters(uint64_t x) {
  uint64_t folded = (x & ~kTops) | kOnes * 0x20;  // what would be lower case
  return InRange(folded, 'a', 'z') & ~x;          // no lane from 80 hex up
}

size_t FirstLane(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 8; }
bool InLane(uint64_t mask, size_t lane) { return (mask >> (8 * lane + 7) & 1) != 0; }
uint64_t LanesFrom(size_t lane) { return kTops << (8 * lane); }

// Lanes that hold b.
uint64_t LanesOf(uint64_t x, uint8_t b) {
  uint64_t v = x ^ (kOnes * b);
  return ~(((v & ~kTops) + ~kTops) | v) & kTops;  // no carry crosses a lane
}

[[gnu::always_inline]] inline Kinds LookAt(const uint8_t* p) {
  uint64_t x = Load8(p);
  uint64_t letters = PlainLetters(x);
  uint64_t high = x & kTops;
  uint64_t digits = InRange(x & ~kTops, '0', '9') & ~high;
  return Kinds{letters, letters | high | LanesOf(x, kEndByte), letters | digits | LanesOf(x, '_'), high};
}

void StoreUpper(const uint8_t* p, char* out) {
  uint64_t x = Load8(p);
  uint64_t upper = x - ((PlainLetters(x) & (x << 2)) >> 2);
  std::memcpy(out, &upper, sizeof upper);
}

#endif

// Makes p..e the next piece of the file; false at the end of the data.
inline bool Refill(TextInput& in, const uint8_t*& p, const uint8_t*& e) {
  in.Pos = in.Len;
  bool filled = FillText(in);
  p = in.Buffer + in.Pos;
  e = in.Buffer + in.Len;
  return filled;
}

// How far a call has come when it leaves the fast way.
enum Phase { kNothingTaken, kSeeking, kInWord };

bool Finish(TextInput& in, BoundedString& word, const uint8_t* p, size_t len) {
  in.Pos = static_cast<size_t>(p - in.Buffer);
  word.Length = static_cast<uint8_t>(len);
  return len > 0;
}

// The whole rule, character by character, refilling the buffer as it
// empties: goes on from phase at p with len characters kept; before is the
// byte in front of p in the word, or 0.
[[gnu::noinline]] bool ReadWordSlowly(TextInput& in, BoundedString& word, const uint8_t* p, size_t len, Phase phase,
                                      uint8_t before) {
  const uint8_t* e = in.Buffer + in.Len;
  if (phase == kNothingTaken) {
    if (p == e && !Refill(in, p, e)) return Finish(in, word, p, 0);
    phase = kSeeking;
    if (*p >= 0x80) {
      TakenCharacter t = TakeHigh(in, p, e, 0);
      p = t.Next;
      e = in.Buffer + in.Len;
      if (t.Gives != 0) {
        word.Chars[len++] = static_cast<char>(t.Gives);
        phase = kInWord;
      }
    } else if (IsPlainLetter(*p)) {
      phase = kInWord;
    } else {
      ++p;  // a separator, even a 26: the end test looks at the byte after it
    }
  }
  if (phase == kSeeking) {
    for (;;) {
      if (p == e && !Refill(in, p, e)) return Finish(in, word, p, 0);
      if (*p == kEndByte) return Finish(in, word, p, 0);
      if (*p >= 0x80) {
        TakenCharacter t = TakeHigh(in, p, e, 0);
        p = t.Next;
        e = in.Buffer + in.Len;
        if (t.Gives == 0) continue;
        word.Chars[len++] = static_cast<char>(t.Gives);
        break;
      }
      if (IsPlainLetter(*p)) break;
      ++p;
    }
  }
  for (;;) {
    while (p < e) {
      uint8_t c;
      if (*p < 0x80) {
        before = *p;
        c = kWordByte[*p++];
      } else {
        TakenCharacter t = TakeHigh(in, p, e, before);
        p = t.Next;
        e = in.Buffer + in.Len;
        c = t.Gives;
        before = 0;
        if (c == kPassed) continue;
      }
      if (c == 0) return Finish(in, word, p, len);  // the separator is taken too
      if (len < kMaxLength) word.Chars[len++] = static_cast<char>(c);
    }
    // At the end of the data the 26 read there ends the word.
    if (!Refill(in, p, e)) return Finish(in, word, p, len);
  }
}

// Goes on byte by byte with the word begun at p's left.
bool GoOnSlowly(TextInput& in, BoundedString& word, const uint8_t* p, size_t len) {
  return ReadWordSlowly(in, word, p, len, kInWord, len > 0 ? p[-1] : 0);
}

// The search and the word a window at a time, from the call's first byte at
// p, or from the word's first letter there when started. Kept out of
// ReadWord, so that its first look at a window, which finds most words,
// saves no registers for all this.
[[gnu::noinline]] bool ReadWordInWindows(TextInput& in, BoundedString& word, const uint8_t* p, bool started) {
  const uint8_t* e = in.Buffer + in.Len;
  size_t len = 0;
  if (!started) {
    // The first byte is taken even when it is no letter, a 26 included: its
    // lane is left out of the search then, so that no branch depends on it.
    LaneMask stops = LookAt(p).Stops & ~(kFirstLane * !StopsFirst(*p));
    for (;;) {
      if (stops == 0) {
        p += kWindow;
        if (e - p < kWindow) return ReadWordSlowly(in, word, p, 0, kSeeking, 0);
        stops = LookAt(p).Stops;
        continue;
      }
      p += FirstLane(stops);
      if (*p < 0x80) {
        if (*p == kEndByte) return Finish(in, word, p, 0);
        break;
      }
      TakenCharacter t = TakeHigh(in, p, e, 0);
      p = t.Next;
      e = in.Buffer + in.Len;
      if (t.Gives != 0) {
        word.Chars[len++] = static_cast<char>(t.Gives);
        break;
      }
      if (e - p < kWindow) return ReadWordSlowly(in, word, p, 0, kSeeking, 0);
      stops = LookAt(p).Stops;
    }
  }
  for (;;) {
    if (e - p < kWindow || len > kMaxLength - kWindow) return GoOnSlowly(in, word, p, len);
    // All stored; the word's own are counted. The byte that stops the lanes
    // ends the word or begins a character from 80 hex up.
    StoreUpper(p, word.Chars + len);
    Kinds k = LookAt(p);
    LaneMask others = ~k.Taken & LanesFrom(0);
    if (others == 0) {
      p += kWindow;
      len += kWindow;
      continue;
    }
    size_t n = FirstLane(others);
    p += n;
    len += n;
    if (!InLane(k.High, n)) return Finish(in, word, p + 1, len);  // the separator is taken too
    TakenCharacter t = TakeHigh(in, p, e, p[-1]);
    p = t.Next;
    e = in.Buffer + in.Len;
    if (t.Gives == 0) return Finish(in, word, p, len);  // the separator is taken too
    if (t.Gives != kPassed) word.Chars[len++] = static_cast<char>(t.Gives);
  }
}

}  // namespace

// Walks the file's buffer directly, a window at a time while a whole window
// is left; a character from 80 hex up is taken on its own, in the text's
// code. The end test after each character taken while a word's start is
// sought is true when no byte is left or the next is 26; a letter already
// taken when it turns true still begins a word.
bool ReadWord(TextInput& in, BoundedString& word) {
  const uint8_t* p = in.Buffer + in.Pos;
  const uint8_t* e = in.Buffer + in.Len;
  if (!kLanes || e - p < kWindow) return ReadWordSlowly(in, word, p, 0, kNothingTaken, 0);
  if (e - p < 2 * kWindow) return ReadWordInWindows(in, word, p, false);
  // Most words lie whole in the window where the call begins, with no byte
  // from 80 hex up: their start and end come from one look at it.
  Kinds k = LookAt(p);
  LaneMask stops = k.Stops & ~(kFirstLane * !StopsFirst(*p));
  if (stops == 0) return ReadWordInWindows(in, word, p, false);
  size_t start = FirstLane(stops);
  if (!InLane(k.Letters, start)) return ReadWordInWindows(in, word, p, false);
  LaneMask ends = ~k.Taken & LanesFrom(start);
  size_t end = ends != 0 ? FirstLane(ends) : 0;
  if (ends != 0 && !InLane(k.High, end)) {
    StoreUpper(p + start, word.Chars);
    return Finish(in, word, p + end + 1, end - start);  // the separator is taken too
  }
  // The word goes on past the window, or meets a byte from 80 hex up.
  return ReadWordInWindows(in, word, p + start, true);
}
