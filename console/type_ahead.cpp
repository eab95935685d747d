/*
 * Replays raw keys by the terminal mode's input rules. Each key passes the carriage return and
 * newline mapping, then in line mode the end, erase and kill keys; what remains is stored as text.
 * Erasing shortens the text but only adds to the echo.
 */
#include "console/type_ahead.h"

#include <unistd.h>

namespace {

// A disabled key holds _POSIX_VDISABLE, itself a byte value, which would otherwise match when
// typed.
bool Is(uint8_t c, const struct termios& mode, int which) {
  return mode.c_cc[which] != _POSIX_VDISABLE && c == mode.c_cc[which];
}

bool IsControl(uint8_t c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

struct Taking {
  const struct termios& Mode;
  uint8_t* Text;
  char* Echo;
  TypeAhead Result;

  bool Echoing() const { return (Mode.c_lflag & ECHO) != 0; }

  void Show(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Echo[Result.EchoLength++] = bytes[i];
  }

  void ShowChar(uint8_t c) {
    if (!Echoing()) return;
    if (IsControl(c) && (Mode.c_lflag & ECHOCTL)) {
      // Flipping bit 40 hex gives the caret form: 03 becomes ^C, 7f becomes ^?.
      const char shown[2] = {'^', static_cast<char>(c ^ 0x40)};
      Show(shown, 2);
    } else {
      Show(reinterpret_cast<const char*>(&c), 1);
    }
  }

  // The last character of the line, its bytes and the columns of its echo.
  void EraseOne() {
    size_t at = Result.Got - 1;
    // Steps back over continuation bytes: for C3 A9 both bytes go, but one column.
    if (Mode.c_iflag & IUTF8) {
      while (at > 0 && (Text[at] & 0xc0) == 0x80) --at;
    }
    int columns = IsControl(Text[at]) && (Mode.c_lflag & ECHOCTL) ? 2 : 1;
    Result.Got = at;
    if (!Echoing()) return;
    for (int i = 0; i < columns; ++i) Show("\b \b", 3);
  }
};

}  // namespace

TypeAhead TakeTypeAhead(const uint8_t* keys, size_t count, const struct termios& mode, uint8_t* text, size_t room,
                        char* echo) {
  Taking t{mode, text, echo, TypeAhead{0, 0, false, 0}};
  TypeAhead& r = t.Result;
  bool lines = (mode.c_lflag & ICANON) != 0;
  while (r.Used < count && r.Got < room) {
    uint8_t c = keys[r.Used++];
    if (c == '\r' && (mode.c_iflag & IGNCR)) continue;
    if (c == '\r' && (mode.c_iflag & ICRNL)) {
      c = '\n';
    } else if (c == '\n' && (mode.c_iflag & INLCR)) {
      c = '\r';
    }
    if (lines && Is(c, mode, VEOF)) {
      // The key is taken but not stored: after "ab" it just hands over the two bytes, with Ended
      // false.
      r.Ended = r.Got == 0;
      break;
    }
    if (lines && Is(c, mode, VERASE)) {
      if (r.Got > 0) t.EraseOne();
      continue;
    }
    if (lines && Is(c, mode, VKILL)) {
      // Without echo this branch only empties the line, as EraseOne then shows nothing.
      if ((mode.c_lflag & (ECHOKE | ECHOE)) || !t.Echoing()) {
        while (r.Got > 0) t.EraseOne();
      } else {
        r.Got = 0;
        t.ShowChar(c);
        if (mode.c_lflag & ECHOK) t.Show("\r\n", 2);
      }
      continue;
    }
    text[r.Got++] = c;
    if (c == '\n' && (t.Echoing() || (mode.c_lflag & ECHONL))) {
      t.Show("\r\n", 2);
    } else if (c != '\n') {
      t.ShowChar(c);
    }
    if (lines && (c == '\n' || Is(c, mode, VEOL) || Is(c, mode, VEOL2))) break;
  }
  return r;
}
