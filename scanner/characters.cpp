/*
 * Settles a UTF-8 sequence's length where the buffer may end inside it.
 */
#include "scanner/characters.h"

int SequenceReadingAhead(TextInput& in, const uint8_t*& p) {
  size_t have = in.Len - static_cast<size_t>(p - in.Buffer);
  for (;;) {
    int length = SequenceLength(p, have);
    if (length != kUnknown) return length;
    // Pos carries p's place through LookAhead, which may move the bytes.
    in.Pos = static_cast<size_t>(p - in.Buffer);
    size_t got = LookAhead(in, have + 1);
    p = in.Buffer + in.Pos;
    if (got <= have) return 0;
    have = got;
  }
}
