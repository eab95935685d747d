#include "console/utf16.h"

#include <bit>
#include <cstring>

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

// Of the four units at p, stores the low bytes at out (four bytes) and
// returns how many lead the four as ASCII: most of a Portuguese text is
// runs of ASCII, taken four units at a time.
template <bool kBig>
size_t LeadingAscii(const uint8_t* p, uint8_t* out) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);  // the first byte lowest
  if constexpr (kBig) v = (v & 0x00ff00ff00ff00ffull) << 8 | (v >> 8 & 0x00ff00ff00ff00ffull);
  uint64_t other = v & 0xff80ff80ff80ff80ull;  // the units from 80 hex up
  uint32_t low = static_cast<uint32_t>((v & 0xff) | (v >> 8 & 0xff00) | (v >> 16 & 0xff0000) | (v >> 24 & 0xff000000));
  if constexpr (std::endian::native == std::endian::big) low = __builtin_bswap32(low);
  std::memcpy(out, &low, sizeof low);
  return other == 0 ? 4 : static_cast<size_t>(std::countr_zero(other)) / 16;
}

template <bool kBig>
size_t Make(Utf16Units& u, uint8_t* out, size_t room) {
  const uint8_t* p = u.Bytes + u.Pos;
  const uint8_t* e = u.Bytes + u.Len;
  uint8_t* o = out;
  uint8_t* const last = out + room - 4;  // four bytes still fit from here
  while (o <= last) {
    if (e - p >= 8) {
      size_t n = LeadingAscii<kBig>(p, o);
      o += n;
      p += 2 * n;
      if (n == 4) continue;
      if (o > last) break;  // the character behind the run may not fit
    }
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
