#include "scanner/careful.h"

#include "scanner/characters.h"

namespace {

bool IsPlainLetter(uint8_t c) { return IsLetter(Upper(c)); }

// Makes p..e the next piece of the file; false at the end of the data.
bool Refill(TextInput& in, const uint8_t*& p, const uint8_t*& e) {
  in.Pos = in.Len;
  bool filled = FillText(in);
  p = in.Buffer + in.Pos;
  e = in.Buffer + in.Len;
  return filled;
}

}  // namespace

bool ReadWordCarefully(TextInput& in, BoundedString& word, const uint8_t* p, size_t len, Phase phase, uint8_t before) {
  const uint8_t* e = in.Buffer + in.Len;
  if (phase == kNothingTaken) {
    if (p == e && !Refill(in, p, e)) return Finish(in, word, p, 0);
    phase = kSeeking;
    if (*p >= 0x80) {
      TakenCharacter t = TakeHigh(in, p, e, 0);
      p = t.Next;
      e = in.Buffer + in.Len;
      if (t.Gives != 0) {
        word.Chars[len++] = static_cast<char>(t.Gives);
        phase = kInWord;
      }
    } else if (IsPlainLetter(*p)) {
      phase = kInWord;
    } else {
      ++p;  // a separator, even a 26: the end test looks at the byte after it
    }
  }
  if (phase == kSeeking) {
    for (;;) {
      if (p == e && !Refill(in, p, e)) return Finish(in, word, p, 0);
      if (*p == kEndByte) return Finish(in, word, p, 0);
      if (*p >= 0x80) {
        TakenCharacter t = TakeHigh(in, p, e, 0);
        p = t.Next;
        e = in.Buffer + in.Len;
        if (t.Gives == 0) continue;
        word.Chars[len++] = static_cast<char>(t.Gives);
        break;
      }
      if (IsPlainLetter(*p)) break;
      ++p;
    }
  }
  for (;;) {
    while (p < e) {
      uint8_t c;
      if (*p < 0x80) {
        before = *p;
        c = kWordByte[*p++];
      } else {
        TakenCharacter t = TakeHigh(in, p, e, before);
        p = t.Next;
        e = in.Buffer + in.Len;
        c = t.Gives;
        before = 0;
        if (c == kPassed) continue;
      }
      if (c == 0) return Finish(in, word, p, len);  // the separator is taken too
      if (len < kMaxLength) word.Chars[len++] = static_cast<char>(c);
    }
    // At the end of the data the 26 read there ends the word.
    if (!Refill(in, p, e)) return Finish(in, word, p, len);
  }
}
