/*
 * Turns the bytes at the front of a buffer into one key and keeps no state between calls.
 * DecodeKey hands ESC [ to DecodeCsi, deals with ESC O itself and cuts text with CharSize. A
 * result of 0 leaves key untouched, and the caller comes again with the same bytes and more behind
 * them, or with final set. ShownAsReplacement and CharWidth decode by the length they are given
 * and do not check the bytes again.
 */
#include "console/keys.h"

#include <cstring>

namespace {

size_t MakeExtended(Key& key, uint8_t scan, size_t used) {
  key = Key{};
  key.Kind = kKeyExtended;
  key.Scan = scan;
  return used;
}

size_t MakeSingle(Key& key, uint8_t byte) {
  key = Key{};
  key.Kind = (byte < 0x20 || byte == kKeyBackspace) ? kKeyControl : kKeyChar;
  key.Code = byte;
  key.Length = 1;
  key.Bytes[0] = static_cast<char>(byte);
  return 1;
}

uint8_t TildeScan(int param) {
  switch (param) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint8_t>(kScanF1 + param - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    // The parameters skip 16, so F6 starts from a base of its own: 15 gives 59 + 15 - 11 = 63
    // (F5), 17 gives 59 + 5 + 0 = 64 (F6).
    case 21: return static_cast<uint8_t>(kScanF1 + 5 + param - 17);
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return kScanNone;
  }
}

uint8_t LetterScan(uint8_t final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<uint8_t>(kScanF1 + final - 'P');
    default: return kScanNone;
  }
}

// ESC [ params final. Returns 0 while incomplete.
size_t DecodeCsi(const uint8_t* b, size_t n, Key& key) {
  if (n >= 3 && b[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
    if (n < 4) return 0;
    uint8_t scan = (b[3] >= 'A' && b[3] <= 'E') ? static_cast<uint8_t>(kScanF1 + b[3] - 'A') : uint8_t{kScanNone};
    return MakeExtended(key, scan, 4);
  }
  // Only the first parameter picks the key; later ones, such as modifiers, are passed over, so ESC
  // [ 3 ; 5 ~ is plain Del. Without a parameter first stays -1, which TildeScan turns into
  // kScanNone.
  int first = -1;
  bool inFirst = true;
  for (size_t i = 2; i < n; ++i) {
    uint8_t c = b[i];
    if (c >= '0' && c <= '9') {
      if (inFirst) first = (first < 0 ? 0 : first) * 10 + (c - '0');
      // Held down after every digit, so that a long run of digits cannot overflow the int.
      if (first > 1000) first = 1000;
    } else if (c == ';') {
      inFirst = false;
    } else if (c >= 0x40 && c <= 0x7e) {
      // An unknown sequence is still taken whole, with kScanNone, or its tail would come out as
      // typed characters.
      uint8_t scan = c == '~' ? TildeScan(first) : LetterScan(c);
      return MakeExtended(key, scan, i + 1);
    } else if (c < 0x20 || c > 0x7e) {
      // Not a sequence after all: Esc was a key of its own.
      return MakeSingle(key, kKeyEsc);
    }
  }
  return 0;
}

// Bytes a UTF-8 sequence with this first byte takes; 1 for a stray byte.
size_t LeadSize(uint8_t lead) {
  return lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 1;
}

// RFC 3629: the second byte's range shuts out overlong forms (after E0 and
// F0), surrogates (after ED) and code points above U+10FFFF (after F4).
bool FollowsSoundly(const uint8_t* b, size_t i) {
  if (i > 1) return (b[i] & 0xc0) == 0x80;
  uint8_t low = b[0] == 0xe0 ? 0xa0 : b[0] == 0xf0 ? 0x90 : 0x80;
  uint8_t high = b[0] == 0xed ? 0x9f : b[0] == 0xf4 ? 0x8f : 0xbf;
  return b[1] >= low && b[1] <= high;
}

// How many of the first count bytes begin a well-formed sequence, up to its
// whole size.
size_t SoundBytes(const uint8_t* b, size_t count) {
  // Reads b[0] unchecked, so count must be at least 1. E2 82 41 gives 2: the lead asks for three
  // bytes, but 41 does not continue it.
  size_t size = LeadSize(b[0]);
  size_t i = 1;
  while (i < size && i < count && FollowsSoundly(b, i)) ++i;
  return i;
}

uint32_t CodePoint(const uint8_t* b, size_t length) {
  if (length == 2) return (b[0] & 0x1fu) << 6 | (b[1] & 0x3fu);
  if (length == 3) return (b[0] & 0x0fu) << 12 | (b[1] & 0x3fu) << 6 | (b[2] & 0x3fu);
  return (b[0] & 0x07u) << 18 | (b[1] & 0x3fu) << 12 | (b[2] & 0x3fu) << 6 | (b[3] & 0x3fu);
}

}  // namespace

size_t CharSize(const char* bytes, size_t count) {
  auto b = reinterpret_cast<const uint8_t*>(bytes);
  size_t size = LeadSize(b[0]);
  // A cut or malformed sequence yields one byte, so E2 82 41 becomes three characters.
  return size > 1 && SoundBytes(b, count) == size ? size : 1;
}

bool ShownAsReplacement(const char* bytes, size_t length) {
  auto b = reinterpret_cast<const uint8_t*>(bytes);
  // Single bytes must be answered here, as CodePoint would read four bytes for them.
  if (length == 1) return b[0] >= 0x80;
  uint32_t cp = CodePoint(b, length);
  return cp <= 0x9f || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

int CharWidth(const char* bytes, size_t length) {
  auto b = reinterpret_cast<const uint8_t*>(bytes);
  if (length < 2 || ShownAsReplacement(bytes, length)) return 1;
  uint32_t cp = CodePoint(b, length);
  if ((cp >= 0x300 && cp <= 0x36f) || (cp >= 0x1ab0 && cp <= 0x1aff) || (cp >= 0x1dc0 && cp <= 0x1dff) ||
      (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x20d0 && cp <= 0x20ff) || (cp >= 0xfe00 && cp <= 0xfe0f) ||
      (cp >= 0xfe20 && cp <= 0xfe2f))
    return 0;
  // U+303F is left out because it is a half-width character inside a wide block.
  if ((cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0xa4cf && cp != 0x303f) ||
      (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) ||
      (cp >= 0xff00 && cp <= 0xff60) || (cp >= 0xffe0 && cp <= 0xffe6) || (cp >= 0x1f300 && cp <= 0x1f64f) ||
      (cp >= 0x1f900 && cp <= 0x1f9ff) || (cp >= 0x20000 && cp <= 0x3fffd))
    return 2;
  return 1;
}

size_t DecodeKey(const uint8_t* b, size_t n, bool final, Key& key) {
  if (n == 0) return 0;
  uint8_t c = b[0];
  if (c == kKeyEsc) {
    if (n == 1) return final ? MakeSingle(key, kKeyEsc) : 0;
    size_t used = 0;
    if (b[1] == '[') {
      used = DecodeCsi(b, n, key);
    } else if (b[1] == 'O') {
      used = n < 3 ? 0 : MakeExtended(key, LetterScan(b[2]), 3);
    } else {
      // Only Esc is taken; the byte behind it is decoded by the next call as a key of its own.
      return MakeSingle(key, kKeyEsc);
    }
    // ESC [ 1 with nothing following thus becomes Esc, then the characters [ and 1.
    if (used == 0 && final) return MakeSingle(key, kKeyEsc);
    return used;
  }
  if (c < 0x80) return MakeSingle(key, c);
  size_t size = CharSize(reinterpret_cast<const char*>(b), n);
  // Wait for the rest of a sequence whose bytes so far are sound.
  if (size == 1 && !final && LeadSize(c) > n && SoundBytes(b, n) == n) return 0;
  key = Key{};
  key.Kind = kKeyChar;
  // Just the first byte of a longer character; the whole of it is in Bytes.
  key.Code = c;
  key.Length = static_cast<uint8_t>(size);
  std::memcpy(key.Bytes, b, size);
  return size;
}
