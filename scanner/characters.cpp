#include "scanner/characters.h"

#include "scanner/code_choice.h"

int SequenceReadingAhead(TextInput& in, const uint8_t*& p) {
  size_t have = in.Len - static_cast<size_t>(p - in.Buffer);
  for (;;) {
    int length = SequenceLength(p, have);
    if (length != kUnknown) return length;
    in.Pos = static_cast<size_t>(p - in.Buffer);
    size_t got = LookAhead(in, have + 1);
    p = in.Buffer + in.Pos;
    if (got <= have) return 0;
    have = got;
  }
}

TakenCharacter TakeHighSlowly(TextInput& in, const uint8_t* p, uint8_t before) {
  // The first byte from 80 hex up decides for the whole text.
  if (in.Code == TextCode::Undecided) DecideCode(in, p, before);
  if (in.Code == TextCode::MacRoman) return {p + 1, kMacByte[*p]};
  if (in.Code != TextCode::Utf8) {
    int length = IsUtf8Lead(*p) ? SequenceReadingAhead(in, p) : 0;
    return TakeOfOneByte(ByteTable(in.Code), p, length, before);
  }
  int length = SequenceReadingAhead(in, p);
  if (length == 0) return {p + 1, kWindowsByte[*p]};  // a stray byte
  return {p + length, Utf8Character(p, length, before)};
}
