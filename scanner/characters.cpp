#include "scanner/characters.h"

namespace {

// The length of the sequence at p as SequenceLength gives it, reading ahead
// of the buffer one byte at a time while the bytes so far do not tell: a
// pipe or a typed line is not waited for past the character. A sequence cut
// by the end of the data is none.
int SequenceReadingAhead(TextInput& in, const uint8_t*& p, const uint8_t*& e) {
  size_t have = static_cast<size_t>(e - p);
  for (;;) {
    int length = SequenceLength(p, have);
    if (length != kUnknown) return length;
    in.Pos = static_cast<size_t>(p - in.Buffer);
    size_t got = LookAhead(in, have + 1);
    p = in.Buffer + in.Pos;
    e = in.Buffer + in.Len;
    if (got <= have) return 0;
    have = got;
  }
}

}  // namespace

uint8_t TakeHighSlowly(TextInput& in, const uint8_t*& p, const uint8_t*& e, uint8_t before) {
  int length = SequenceReadingAhead(in, p, e);
  // The first byte from 80 hex up decides for the whole text.
  if (in.Code == TextCode::Undecided) in.Code = length > 0 ? TextCode::Utf8 : TextCode::CodePage850;
  if (in.Code == TextCode::CodePage850) return kWordByte[*p++];
  if (length == 0) {
    ++p;  // one separator byte
    return 0;
  }
  uint8_t c = Utf8Character(p, length, before);
  p += length;
  return c;
}
