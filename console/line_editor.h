// The line editor: one typed line, its editing keys, and the echo that keeps
// the terminal showing it. Pure, so that it can be driven key by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "console/bounded_string.h"
#include "console/keys.h"

constexpr int kMaxLineChars = 126;

// A cursor move is at most two sequences: ESC, [, an int and a letter.
constexpr size_t kMaxMoveBytes = 2 * (3 + std::numeric_limits<int>::digits10 + 1);
// The most one key can echo: an erase moves to every character and blanks
// its one or two columns, may draw a combining mark's letter and what
// follows it again (at most the whole text), and moves behind the line.
// Typing, restoring and replacing echo at most the text itself.
constexpr size_t kMaxEchoBytes = kMaxLineChars * (kMaxMoveBytes + 2) + 2 * kMaxMoveBytes + kMaxLength;

// One line being typed, with where the terminal's cursor stands relative to
// the row the line began on. Col == Columns means the terminal's wrap is
// pending at the end of that row.
struct LineState {
  BoundedString Text;
  uint8_t Sizes[kMaxLineChars];
  uint8_t Widths[kMaxLineChars];
  int16_t Rows[kMaxLineChars];  // where each character was drawn
  int16_t Cols[kMaxLineChars];
  int Chars;
  int Columns;
  int StartColumn;
  int Row;
  int Col;
  size_t EchoLength;
  char Echo[kMaxEchoBytes];
};

enum LineResult { kLineGoOn, kLineDone, kLineBreak };

// startColumn is the column the cursor stands in (Columns: wrap pending).
void StartLine(LineState& line, int startColumn, int columns);
// Applies one key; line.Echo then holds what the screen must show for it.
LineResult EditLine(LineState& line, const BoundedString& previous, const Key& key);
// Puts text in place of what follows the first keep bytes of the line, as
// if erased and typed, leaving alone what already stands there. False, with
// nothing changed, when the line would pass 126 characters or 255 bytes.
bool ReplaceText(LineState& line, size_t keep, std::string_view text);
