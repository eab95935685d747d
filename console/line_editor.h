// The line editor: one typed line, its editing keys, and the echo that keeps
// the terminal showing it, also when the terminal changes its width or the
// shell has written over it. Pure, so that it can be driven key by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "console/bounded_string.h"
#include "console/keys.h"

constexpr int kMaxLineChars = 126;
// The most of the prompt's row kept to be drawn again.
constexpr size_t kMaxPromptBytes = 320;

// A cursor move is at most two sequences: ESC, [, an int and a letter.
constexpr size_t kMaxMoveBytes = 2 * (3 + std::numeric_limits<int>::digits10 + 1);
// A character echoes at most four bytes (a byte that is no UTF-8 character
// three). The most one key can echo: an erase moves to every character and
// blanks its one or two columns, may draw a combining mark's letter (or the
// prompt's last character) and what follows it again (at most the whole
// text), and moves behind the line. Typing and restoring echo at most the
// text, and replacing erases and types; drawing the line again echoes a move, a clear, the prompt and the
// text.
constexpr size_t kMaxTextEchoBytes = 4 * kMaxLineChars;
constexpr size_t kMaxEraseBytes = kMaxLineChars * (kMaxMoveBytes + 2) + 3 * kMaxMoveBytes + 4 + kMaxTextEchoBytes;
constexpr size_t kMaxDrawBytes = kMaxMoveBytes + 6 + kMaxPromptBytes + kMaxTextEchoBytes;
constexpr size_t kMaxEchoBytes = kMaxEraseBytes > kMaxDrawBytes ? kMaxEraseBytes : kMaxDrawBytes;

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
  char Prompt[kMaxPromptBytes];  // the row's text before the line, or its last bytes
  size_t PromptLength;
  uint64_t PromptColumns;  // the columns of that text as the screen shows it
  int Columns;
  int StartColumn;
  int Row;
  int Col;
  int Reach;  // Row * Columns + Col of the furthest cell drawn since the line began
  size_t EchoLength;
  char Echo[kMaxEchoBytes];
};

enum LineResult { kLineGoOn, kLineDone, kLineBreak };

// prompt is what stands on the line's row before it: promptColumns columns
// written since the cursor stood at the start of a line, ending with these
// bytes.
void StartLine(LineState& line, std::string_view prompt, uint64_t promptColumns, int columns);
// Applies one key; line.Echo then holds what the screen must show for it.
LineResult EditLine(LineState& line, const BoundedString& previous, const Key& key);
// Puts text in place of what follows the first keep bytes of the line, as
// if erased and typed, leaving alone what already stands there. False, with
// nothing changed, when the line would pass 126 characters or 255 bytes.
bool ReplaceText(LineState& line, size_t keep, std::string_view text);
// Draws the prompt's row and the line again for a terminal of columns: in
// place after a resize (where a terminal that rewraps its rows has put
// them), or from the cursor's row on (onNewRow, after the shell has written
// its lines).
void DrawLineAgain(LineState& line, int columns, bool onNewRow);
