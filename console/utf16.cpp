#include "console/utf16.h"

namespace {

constexpr uint8_t kNoCharacter = 0xff;

uint16_t UnitAt(const uint8_t* p, bool big) {
  return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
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

}  // namespace

size_t MakeUtf8(Utf16Units& u, uint8_t* out, size_t room) {
  const uint8_t* p = u.Bytes + u.Pos;
  const uint8_t* e = u.Bytes + u.Len;
  uint8_t* o = out;
  uint8_t* const last = out + room - 4;  // a character of four bytes still fits from here
  if (u.Order == UnitOrder::ByMark && e - p >= 2) u.Order = p[0] == 0xff && p[1] == 0xfe ? UnitOrder::Little : UnitOrder::Big;
  bool big = u.Order != UnitOrder::Little;
  while (o <= last) {
    if (e - p < 2) {
      if (p == e || !u.Ended) break;
      *o++ = kNoCharacter;  // an odd last byte
      ++p;
      break;
    }
    uint16_t unit = UnitAt(p, big);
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
    uint16_t low = UnitAt(p + 2, big);
    if (low < 0xdc00 || low > 0xdfff) {
      *o++ = kNoCharacter;  // the unit behind it is read on its own
      p += 2;
      continue;
    }
    o = PutUtf8(o, 0x10000 + (static_cast<char32_t>(unit - 0xd800) << 10 | (low - 0xdc00)));
    p += 4;
  }
  u.Pos = static_cast<size_t>(p - u.Bytes);
  return static_cast<size_t>(o - out);
}
