#include "scanner/careful.h"

#include "scanner/characters.h"
#include "scanner/code_choice.h"

namespace {

bool IsPlainLetter(uint8_t c) { return IsLetter(Upper(c)); }

// TakeHigh where the text's code is still to be decided or a sequence may
// run past the bytes that stand in the buffer. Deciding may read ahead and
// move the buffer, or begin reading it as UTF-16. Kept out of line: the
// loops that take characters stay small.
[[gnu::noinline]] TakenCharacter TakeHighSlowly(TextInput& in, const uint8_t* p, uint8_t before) {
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

// Takes the character at p, of which the bytes up to e stand in the buffer;
// before is the byte in front of p, or 0 where none counts. The buffer may
// be refilled and moved: it then ends at in.Buffer + in.Len, no longer at e.
[[gnu::always_inline]] inline TakenCharacter TakeHigh(TextInput& in, const uint8_t* p, const uint8_t* e,
                                                      uint8_t before) {
  if (e - p < 4) return TakeHighSlowly(in, p, before);
  if (in.Code == TextCode::CodePage850 || in.Code == TextCode::Windows1252) {
    int length = IsUtf8Lead(p[0]) && (p[1] & 0xc0) == 0x80 ? SequenceLength(p, 4) : 0;
    return TakeOfOneByte(ByteTable(in.Code), p, length, before);
  }
  if (in.Code != TextCode::Utf8) return TakeHighSlowly(in, p, before);
  if (p[0] == 0xc3 && (p[1] & 0xc0) == 0x80) return {p + 2, kUtf8Letter[p[1] - 0x80]};  // the accented letters
  int length = SequenceLength(p, 4);
  if (length == 0) return {p + 1, kWindowsByte[*p]};  // a stray byte
  return {p + length, Utf8Character(p, length, before)};
}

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
