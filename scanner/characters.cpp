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
    const std::array<uint8_t, 256>& table = ByteTable(in.Code);
    // A lead of a UTF-8 letter at the buffer's end waits for one more byte.
    if ((*p != 0xc3 && *p != 0xcc) || SequenceReadingAhead(in, p) != 2) return {p + 1, table[*p]};
    return TakeOfOneByte(table, p, before);
  }
  int length = SequenceReadingAhead(in, p);
  if (length == 0) return {p + 1, kWindowsByte[*p]};  // a stray byte
  return {p + length, Utf8Character(p, length, before)};
}
