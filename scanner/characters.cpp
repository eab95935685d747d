#include "scanner/characters.h"

namespace {

// The length of the sequence at p as SequenceLength gives it, reading ahead
// of the buffer one byte at a time while the bytes so far do not tell: a
// pipe or a typed line is not waited for past the character. A sequence cut
// by the end of the data is none. The buffer may move: p follows it.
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

}  // namespace

TakenCharacter TakeHighSlowly(TextInput& in, const uint8_t* p, uint8_t before) {
  int length = SequenceReadingAhead(in, p);
  // The first byte from 80 hex up decides for the whole text.
  if (in.Code == TextCode::Undecided) in.Code = length > 0 ? TextCode::Utf8 : TextCode::CodePage850;
  if (in.Code == TextCode::CodePage850) return {p + 1, kWordByte[*p]};
  if (length == 0) return {p + 1, 0};  // one separator byte
  return {p + length, Utf8Character(p, length, before)};
}
