#include "scanner/code_choice.h"

#include <cstring>

#include "scanner/characters.h"

namespace {

constexpr bool IsAsciiLetter(uint8_t c) { return IsLetter(Upper(c)); }
constexpr bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// What a byte next to an ASCII letter says of the code: the letters that
// are one of the 26 in one code only speak for it; 'Ó', 'Ô', 'Ú' of code
// page 850 are 'à', 'â', 'é' of Windows-1252 and speak by the case of their
// neighbours; C7, a capital in both, says nothing.
enum Says : uint8_t { kNothing, kCodePage, kWindows, kByCase };

constexpr std::array<Says, 256> MakeSays() {
  std::array<Says, 256> t{};
  for (int b = 0x80; b < 0x100; ++b) {
    bool page = kWordByte[b] != 0, windows = kWindowsByte[b] != 0;
    t[b] = page && windows ? kByCase : page ? kCodePage : windows ? kWindows : kNothing;
  }
  t[0xc7] = kNothing;
  return t;
}

constexpr std::array<Says, 256> kSays = MakeSays();

static_assert(kSays[0xe0] == kByCase && kSays[0xe2] == kByCase && kSays[0xe9] == kByCase);
static_assert(kSays[0x87] == kCodePage && kSays[0xe7] == kWindows && kSays[0xc6] == kCodePage);

bool IsBlankBefore(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '('; }
bool IsBlankBehind(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '.' || c == ';' || c == ':' || c == '!' ||
         c == '?' || c == ')';
}

// The byte order of the mark at p, where the text begins.
UnitOrder MarkAt(TextInput& in, const uint8_t*& p) {
  if (in.Taken + static_cast<size_t>(p - in.Buffer) != 0 || (*p != 0xff && *p != 0xfe)) return UnitOrder::None;
  in.Pos = static_cast<size_t>(p - in.Buffer);
  size_t got = LookAhead(in, 2);
  p = in.Buffer + in.Pos;
  if (got < 2) return UnitOrder::None;
  if (p[0] == 0xff && p[1] == 0xfe) return UnitOrder::Little;
  if (p[0] == 0xfe && p[1] == 0xff) return UnitOrder::Big;
  return UnitOrder::None;
}

// A unit whose other byte is zero, as text has it: no control character but
// the blanks and the 26.
bool IsTextUnit(uint8_t low) {
  return low >= 0x20 || low == '\t' || low == '\n' || low == '\v' || low == '\f' || low == '\r' || low == kEndByte;
}

// Whether the units of the n bytes at w, high byte at high (0 or 1), read as
// text: most of them characters below U+0100 but the controls (a message
// catalogue holds a few; typographic quotes and dashes are most others),
// surrogates in pairs (the window's end may cut one), no FFFE or FFFF.
bool ReadsAsUnits(const uint8_t* w, size_t n, size_t high) {
  size_t units = n / 2, text = 0;
  for (size_t k = 0; k < units; ++k) {
    uint8_t hi = w[2 * k + high], low = w[2 * k + 1 - high];
    if (hi == 0) {
      text += IsTextUnit(low) ? 1 : 0;
    } else if (hi >= 0xd8 && hi <= 0xdf) {
      if (hi >= 0xdc) return false;
      if (k + 1 == units) break;
      uint8_t next = w[2 * (k + 1) + high];
      if (next < 0xdc || next > 0xdf) return false;
      ++k;
    } else if (hi == 0xff && low >= 0xfe) {
      return false;
    }
  }
  return text * 2 > units;
}

}  // namespace

UnitOrder Utf16OrderOfStart(const uint8_t* first, size_t n) {
  if (n >= 2 && first[0] == 0xff && first[1] == 0xfe) return UnitOrder::Little;
  if (n >= 2 && first[0] == 0xfe && first[1] == 0xff) return UnitOrder::Big;
  if (n > kCodeChoiceBytes) n = kCodeChoiceBytes;
  if (ReadsAsUnits(first, n, 1)) return UnitOrder::Little;
  if (ReadsAsUnits(first, n, 0)) return UnitOrder::Big;
  return UnitOrder::None;
}

void DecideAtStart(TextInput& in) {
  // Only a zero byte among the first four makes the choice look further,
  // so that other texts wait for no more bytes than their first word's.
  if (in.FromTerminal || in.Taken + in.Pos != 0) return;
  size_t n = LookAhead(in, 4);
  const uint8_t* p = in.Buffer + in.Pos;
  // A text with a mark is decided at its first byte, from 80 hex up, as ever.
  bool mark = n >= 2 && ((p[0] == 0xff && p[1] == 0xfe) || (p[0] == 0xfe && p[1] == 0xff));
  if (n < 2 || mark || std::memchr(p, 0, n) == nullptr) return;
  n = LookAhead(in, kCodeChoiceBytes);
  UnitOrder order = Utf16OrderOfStart(in.Buffer + in.Pos, n);
  if (order != UnitOrder::None) ReadAsUtf16(in, order);
}

TextCode WeighSingleByteCodes(const uint8_t* w, size_t n, uint8_t before) {
  int page = 0, windows = 0;
  for (size_t k = 0; k < n;) {
    if (w[k] < 0x80) {
      ++k;
      continue;
    }
    // A run of bytes from 80 hex up weighs only where it touches a word, so
    // that lines of box drawing say nothing.
    size_t j = k;
    while (j < n && w[j] >= 0x80) ++j;
    uint8_t ahead = k > 0 ? w[k - 1] : before;
    uint8_t behind = j < n ? w[j] : ' ';
    bool single = j - k == 1;
    if (IsAsciiLetter(ahead) || IsAsciiLetter(behind)) {
      bool lower = IsLower(ahead) || IsLower(behind);
      for (size_t i = k; i < j; ++i) {
        switch (kSays[w[i]]) {
          case kCodePage: ++page; break;
          case kWindows: ++windows; break;
          case kByCase: ++(lower ? windows : page); break;
          case kNothing: break;
        }
      }
      // Windows' '…' and '”' behind a word, '“' before one.
      if (single && (w[k] == 0x85 || w[k] == 0x94) && IsAsciiLetter(ahead) && !IsAsciiLetter(behind)) windows += 2;
      if (single && w[k] == 0x93 && !IsAsciiLetter(ahead) && IsAsciiLetter(behind)) windows += 2;
    } else if (single && (w[k] == 0xe9 || w[k] == 0xe0 || w[k] == 0xc9 || w[k] == 0xc0) && IsBlankBefore(ahead) &&
               IsBlankBehind(behind)) {
      ++windows;  // 'é', 'à', 'É' and 'À' as words of their own
    } else if (single && (w[k] == 0x96 || w[k] == 0x97) && ahead == ' ' && behind == ' ') {
      ++windows;  // dashes between blanks
    }
    k = j;
  }
  return windows > page ? TextCode::Windows1252 : TextCode::CodePage850;
}

void DecideCode(TextInput& in, const uint8_t*& p, uint8_t before) {
  UnitOrder order = MarkAt(in, p);
  if (order != UnitOrder::None) {
    ReadAsUtf16(in, order);
    p = in.Buffer + in.Pos;
    return;
  }
  if (SequenceReadingAhead(in, p) > 0) {
    in.Code = TextCode::Utf8;
    return;
  }
  in.Pos = static_cast<size_t>(p - in.Buffer);
  size_t n = LookAheadInLine(in, kChoiceWindow);
  p = in.Buffer + in.Pos;
  // Outside a word the byte before is not kept; it is taken for a blank.
  in.Code = WeighSingleByteCodes(p, n, before != 0 ? before : ' ');
}
