// Writing at the cursor: texts, blanks, counts, line ends, a clear screen.
#include <cstring>

#include "console/console.h"
#include "console/core.h"

void ClearScreen(Where at) {
  // Three bytes home the cursor and four clear the screen; they fill no columns, so AddToLine is
  // not told of them.
  PutScreen("\x1b[H\x1b[2J", 7, at);
  AtLineStart();
}

void WriteString(const BoundedString& s, Where at) { WriteText(View(s), at); }

void WriteText(std::string_view text, Where at) {
  // The line count grows by bytes, not by characters, so a two-byte UTF-8 letter adds two.
  PutScreen(text.data(), text.size(), at);
  AddToLine(text.size());
}

void WriteBlanks(uint64_t count, Where at) {
  static const char blanks[] = "                                                                ";
  while (count > 0) {
    // The array's size includes its closing NUL, which must not reach the screen; longer runs go
    // out in several parts.
    size_t part = count < sizeof blanks - 1 ? static_cast<size_t>(count) : sizeof blanks - 1;
    PutScreen(blanks, part, at);
    AddToLine(part);
    count -= part;
  }
}

namespace {

// The largest uint64_t, 18446744073709551615, has 20 digits.
constexpr size_t kMostDigits = 20;

// The decimal digits of n, ending at end; returns where they begin.
char* PutDigits(uint64_t n, char* end) {
  // The test comes last so that 0 still yields one digit.
  do {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  return end;
}

std::string_view LineEnd() { return Filtering() && !gFilteredCrLf ? "\n" : "\r\n"; }

// Where the screen buffer has no room for a whole word line. Out of line,
// so that the quick path saves no registers.
[[gnu::noinline]] void WriteWordInPieces(const BoundedString& word, Where at) {
  WriteString(word, at);
  EndLine(at);
}

}  // namespace

void WriteCount(uint64_t n, Where at) {
  char digits[kMostDigits];
  char* first = PutDigits(n, digits + sizeof digits);
  WriteText(std::string_view(first, static_cast<size_t>(digits + sizeof digits - first)), at);
}

void EndLine(Where at) {
  std::string_view end = LineEnd();
  PutScreen(end.data(), end.size(), at);
  AtLineStart();
}

// An upper bound, since the count is taken at its full 20 digits: 4 blanks, "ab", ": " and CR LF
// give 30. SIZE_MAX means that the sum would not fit.
size_t CountedLineRoom(uint64_t blanks, std::string_view text, std::string_view between) {
  size_t most = text.size() + between.size() + kMostDigits + LineEnd().size();
  return blanks < SIZE_MAX - most ? static_cast<size_t>(blanks) + most : SIZE_MAX;
}

// The room at out must be at least what CountedLineRoom gives for the same arguments. Returns the
// position just past the line end.
char* PutCountedLine(char* out, uint64_t blanks, std::string_view text, std::string_view between, uint64_t count) {
  std::string_view end = LineEnd();
  std::memset(out, ' ', static_cast<size_t>(blanks));
  out += blanks;
  std::memcpy(out, text.data(), text.size());
  out += text.size();
  std::memcpy(out, between.data(), between.size());
  out += between.size();
  // Digits are made backwards from the end, so they need their own buffer before their length is
  // known.
  char digits[kMostDigits];
  char* first = PutDigits(count, digits + sizeof digits);
  size_t length = static_cast<size_t>(digits + sizeof digits - first);
  std::memcpy(out, first, length);
  out += length;
  std::memcpy(out, end.data(), end.size());
  return out + end.size();
}

void WriteCountedLine(uint64_t blanks, std::string_view text, std::string_view between, uint64_t count, Where at) {
  size_t most = CountedLineRoom(blanks, text, between);
  char* out = most < SIZE_MAX ? ScreenRoom(most) : nullptr;
  // Without room for the whole line in one piece, it goes out part by part with the same bytes.
  if (out == nullptr) {
    WriteBlanks(blanks, at);
    WriteText(text, at);
    WriteText(between, at);
    WriteCount(count, at);
    EndLine(at);
    return;
  }
  // Only the bytes really written are reported, not the larger bound asked for.
  ScreenTaken(static_cast<size_t>(PutCountedLine(out, blanks, text, between, count) - out));
  AtLineStart();
}

void WriteWordLine(const BoundedString& word, Where at) {
  size_t length = word.Length;
  char* out = ScreenRoom(sizeof word.Chars + 2);
  if (out == nullptr) return WriteWordInPieces(word, at);
  // Copies of a fixed size, as most words are short: one of the word's
  // length calls the library, which took as long as the reader.
  std::memcpy(out, word.Chars, 32);
  if (length > 32) std::memcpy(out + 32, word.Chars + 32, sizeof word.Chars - 32);
  if (Filtering()) {
    out[length++] = '\n';
  } else {
    std::memcpy(out + length, "\r\n", 2);
    length += 2;
  }
  ScreenTaken(length);
  AtLineStart();
}

void WriteLines(std::string_view lines, Where at) {
  PutScreen(lines.data(), lines.size(), at);
  // The line count restarts whatever the text holds, so lines must finish with a line end.
  AtLineStart();
}
