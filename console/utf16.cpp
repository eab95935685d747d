#include "console/utf16.h"

#include <bit>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t kNoCharacter = 0xff;

template <bool kBig>
uint16_t UnitAt(const uint8_t* p) {
  return kBig ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint8_t* PutUtf8(uint8_t* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<uint8_t>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<uint8_t>(0xc0 | c >> 6);
    *out++ = static_cast<uint8_t>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    *out++ = static_cast<uint8_t>(0xe0 | c >> 12);
    *out++ = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3f));
    *out++ = static_cast<uint8_t>(0x80 | (c & 0x3f));
  } else {
    *out++ = static_cast<uint8_t>(0xf0 | c >> 18);
    *out++ = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3f));
    *out++ = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3f));
    *out++ = static_cast<uint8_t>(0x80 | (c & 0x3f));
  }
  return out;
}

#if defined(__SSE2__)
// Eight units below 800 hex at a time, each one or two bytes of UTF-8, as
// nearly all of a Portuguese text is (its accented letters take two): the
// two bytes of every unit are made side by side, and a byte shuffle keeps
// only the first of an ASCII unit's. Keep holds the shuffle for each mask
// of the units from 80 hex up.
struct alignas(16) Compaction {
  uint8_t Keep[256][16];
};

constexpr Compaction MakeCompaction() {
  Compaction c{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int unit = 0; unit < 8; ++unit) {
      c.Keep[mask][n++] = static_cast<uint8_t>(2 * unit);
      if (mask & 1 << unit) c.Keep[mask][n++] = static_cast<uint8_t>(2 * unit + 1);
    }
    while (n < 16) c.Keep[mask][n++] = 0x80;
  }
  return c;
}

constexpr Compaction kCompaction = MakeCompaction();

const bool gHaveShuffle = __builtin_cpu_supports("ssse3");

// Takes the units at p while eight at a time lie below 800 hex and sixteen
// bytes fit at o before end.
template <bool kBig>
[[gnu::target("ssse3")]] void TakeTwoByteRuns(const uint8_t*& p, const uint8_t* e, uint8_t*& o, const uint8_t* end) {
  const __m128i wideBits = _mm_set1_epi16(static_cast<short>(0xf800));
  while (e - p >= 16 && end - o >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (kBig) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, wideBits), _mm_setzero_si128())) != 0xffff) return;
    __m128i two = _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7f));
    __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xc0));
    __m128i first = _mm_or_si128(_mm_and_si128(two, lead), _mm_andnot_si128(two, v));
    __m128i second = _mm_slli_epi16(_mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3f)), _mm_set1_epi16(0x80)), 8);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(two, _mm_setzero_si128())));
    __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompaction.Keep[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(_mm_or_si128(first, second), keep));
    o += 8 + std::popcount(mask);
    p += 16;
  }
}
#endif

template <bool kBig>
size_t Make(Utf16Units& u, uint8_t* out, size_t room) {
  const uint8_t* p = u.Bytes + u.Pos;
  const uint8_t* e = u.Bytes + u.Len;
  uint8_t* o = out;
  uint8_t* const last = out + room - 4;  // four bytes still fit from here
#if defined(__SSE2__)
  // Where the units fall back to one at a time, until the eight that
  // stopped the runs are taken.
  const uint8_t* alone = p;
#endif
  while (o <= last) {
#if defined(__SSE2__)
    if (p >= alone && gHaveShuffle) {
      TakeTwoByteRuns<kBig>(p, e, o, out + room);
      alone = p + 16;
      if (o > last) break;
    }
#endif
    if (e - p < 2) {
      if (p == e || !u.Ended) break;
      *o++ = kNoCharacter;  // an odd last byte
      ++p;
      break;
    }
    uint16_t unit = UnitAt<kBig>(p);
    if (unit < 0xd800 || unit > 0xdfff) {
      o = PutUtf8(o, unit);
      p += 2;
      continue;
    }
    if (unit >= 0xdc00) {  // a low surrogate with no high one before it
      *o++ = kNoCharacter;
      p += 2;
      continue;
    }
    if (e - p < 4) {
      if (!u.Ended) break;  // its partner may yet come
      *o++ = kNoCharacter;
      p += 2;
      continue;
    }
    uint16_t second = UnitAt<kBig>(p + 2);
    if (second < 0xdc00 || second > 0xdfff) {
      *o++ = kNoCharacter;  // the unit behind it is read on its own
      p += 2;
      continue;
    }
    o = PutUtf8(o, 0x10000 + (static_cast<char32_t>(unit - 0xd800) << 10 | (second - 0xdc00)));
    p += 4;
  }
  u.Pos = static_cast<size_t>(p - u.Bytes);
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t MakeUtf8(Utf16Units& u, uint8_t* out, size_t room) {
  if (u.Order == UnitOrder::ByMark && u.Len - u.Pos >= 2) {
    const uint8_t* p = u.Bytes + u.Pos;
    u.Order = p[0] == 0xff && p[1] == 0xfe ? UnitOrder::Little : UnitOrder::Big;
  }
  return u.Order == UnitOrder::Little ? Make<false>(u, out, room) : Make<true>(u, out, room);
}
