// Writing at the cursor: texts, blanks, counts, line ends, a clear screen.
#include "console/console.h"
#include "console/core.h"

void ClearScreen(Where at) {
  PutScreen("\x1b[H\x1b[2J", 7, at);
  AtLineStart();
}

void WriteString(const BoundedString& s, Where at) { WriteText(View(s), at); }

void WriteText(std::string_view text, Where at) {
  PutScreen(text.data(), text.size(), at);
  AddToLine(text.size());
}

void WriteChar(char c, Where at) { WriteText(std::string_view(&c, 1), at); }

void WriteBlanks(uint64_t count, Where at) {
  static const char blanks[] = "                                                                ";
  while (count > 0) {
    size_t part = count < sizeof blanks - 1 ? static_cast<size_t>(count) : sizeof blanks - 1;
    PutScreen(blanks, part, at);
    AddToLine(part);
    count -= part;
  }
}

void WriteCount(uint64_t n, Where at) {
  char digits[24];
  size_t i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  WriteText(std::string_view(digits + i, sizeof digits - i), at);
}

void EndLine(Where at) {
  if (Filtering()) {
    PutScreen("\n", 1, at);
  } else {
    PutScreen("\r\n", 2, at);
  }
  AtLineStart();
}
