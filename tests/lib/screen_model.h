// A terminal after xterm, as far as the line editor writes to one: printable
// characters with deferred wrap at the right margin, CR, LF, the cursor moves
// ESC [n A, ESC [n B, ESC [n G and ESC [J, which clears from the cursor to the
// end of the screen. Anything else in the echo (another sequence, a control
// byte, a C1 or bidirectional control, ill-formed UTF-8) is a fault of the
// echo.
#pragma once

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.h"  // internal: a character's width
#include "tests/lib/hex.h"
#include "tests/lib/utf8.h"

// Whose idea of a character's width the terminal follows.
enum TerminalKind {
  // The C library's in the C.UTF-8 locale; a character it cannot print is a
  // fault.
  kLocaleTerminal,
  // The console's own (CharWidth), so that the cursor the editor believes in
  // can be followed over characters the C library does not know.
  kEditorTerminal,
};

struct Screen {
  int Columns;
  int Rows;  // 0: only the cursor is followed, over rows without bound
  TerminalKind Kind;
  std::vector<std::vector<std::string>> Cells;  // "" is the right half of a wide character
  int Row;
  int Col;  // Columns: wrap pending
  int Scrolled;
  std::string Fault;  // the first thing in the echo this terminal cannot take; nothing is taken after it
};

inline Screen MakeScreen(int columns, int rows, TerminalKind kind = kLocaleTerminal) {
  return Screen{
      columns, rows, kind, std::vector<std::vector<std::string>>(rows, std::vector<std::string>(columns, " ")),
      0,       0,    0,    ""};
}

namespace screen_model {

inline void LineFeed(Screen& s) {
  if (s.Rows == 0 || s.Row + 1 < s.Rows) {
    ++s.Row;
    return;
  }
  s.Cells.erase(s.Cells.begin());
  s.Cells.push_back(std::vector<std::string>(s.Columns, " "));
  ++s.Scrolled;
}

// Overwriting either half of a wide character blanks the other half.
inline void ClearCell(Screen& s, int col) {
  if (s.Rows == 0) return;
  std::vector<std::string>& row = s.Cells[s.Row];
  if (row[col].empty() && col > 0) row[col - 1] = " ";
  if (col + 1 < s.Columns && row[col + 1].empty()) row[col + 1] = " ";
  row[col] = " ";
}

// A C1 control or a bidirectional control: a terminal acts on them.
inline bool IsHiddenControl(char32_t c) {
  return (c >= 0x80 && c < 0xa0) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The character at the start of bytes, its size and width; false with the
// fault noted when this terminal cannot take it.
inline bool TakeChar(Screen& s, std::string_view bytes, size_t& size, int& width) {
  char32_t c = 0;
  if (!DecodeUtf8(bytes, 0, c, size)) {
    s.Fault = "broken UTF-8 in the echo: " + Hex(bytes.substr(0, 4));
    return false;
  }
  if (IsHiddenControl(c)) {
    s.Fault = "a control character in the echo: " + Hex(bytes.substr(0, size));
    return false;
  }
  if (s.Kind == kEditorTerminal) {
    width = CharWidth(bytes.data(), size);
    return true;
  }
  static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  if (!locale) {
    s.Fault = "no C.UTF-8 locale to tell the width of characters";
    return false;
  }
  width = wcwidth(static_cast<wchar_t>(c));
  if (width < 0) {
    s.Fault = "unprintable character in the echo: " + Hex(bytes.substr(0, size));
    return false;
  }
  return true;
}

inline void PutChar(Screen& s, const std::string& ch, int width) {
  if (width == 0) {  // a combining mark joins the character before the cursor
    int col = s.Col - 1;
    if (s.Rows == 0) return;
    if (col >= 0 && s.Cells[s.Row][col].empty()) --col;
    if (col >= 0) s.Cells[s.Row][col] += ch;
    return;
  }
  if (s.Col + width > s.Columns) {
    s.Col = 0;
    LineFeed(s);
  }
  // A character wider than the screen keeps to its one row.
  int end = std::min(s.Col + width, s.Columns);
  for (int c = s.Col; c < end; ++c) ClearCell(s, c);
  if (s.Rows > 0) {
    s.Cells[s.Row][s.Col] = ch;
    for (int c = s.Col + 1; c < end; ++c) s.Cells[s.Row][c] = "";
  }
  s.Col = end;
}

// ESC [ at bytes[0], up to its final byte; returns the bytes it takes, 0 at a
// fault.
inline size_t TakeEscape(Screen& s, std::string_view bytes) {
  size_t j = 1;
  if (j >= bytes.size() || bytes[j] != '[') {
    s.Fault = "escape that is no CSI: " + Hex(bytes.substr(0, 8));
    return 0;
  }
  int n = 0;
  bool digits = false;
  for (++j; j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9'; ++j) {
    n = n * 10 + (bytes[j] - '0');
    digits = true;
    if (n > 1000000) {
      s.Fault = "move too far: " + Hex(bytes.substr(0, j + 1));
      return 0;
    }
  }
  if (j >= bytes.size()) {
    s.Fault = "cut escape: " + Hex(bytes);
    return 0;
  }
  if (!digits) n = 1;
  if (s.Col == s.Columns) s.Col = s.Columns - 1;  // a cursor move cancels a pending wrap
  switch (bytes[j]) {
    case 'A': s.Row = s.Rows == 0 ? s.Row - n : std::max(0, s.Row - n); break;
    case 'B': s.Row = s.Rows == 0 ? s.Row + n : std::min(s.Rows - 1, s.Row + n); break;
    case 'G': s.Col = std::min(s.Columns, std::max(1, n)) - 1; break;
    case 'J':
      if (digits) {
        s.Fault = "only ESC [J clears: " + Hex(bytes.substr(0, j + 1));
        return 0;
      }
      for (int c = s.Col; c < s.Columns; ++c) ClearCell(s, c);
      for (int r = s.Row + 1; r < s.Rows; ++r) s.Cells[r].assign(s.Columns, " ");
      break;
    default: s.Fault = "escape the editor does not use: " + Hex(bytes.substr(0, j + 1)); return 0;
  }
  return j + 1;
}

}  // namespace screen_model

// Takes the bytes as the terminal would, up to the first fault (see Fault).
inline void FeedScreen(Screen& s, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && s.Fault.empty()) {
    uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c == '\r') {
      s.Col = 0;
      ++i;
    } else if (c == '\n') {
      if (s.Col == s.Columns) s.Col = s.Columns - 1;
      screen_model::LineFeed(s);
      ++i;
    } else if (c == 0x1b) {
      size_t used = screen_model::TakeEscape(s, bytes.substr(i));
      if (used == 0) break;
      i += used;
    } else if (c < 0x20 || c == 0x7f) {
      s.Fault = "control byte in the echo: " + Hex(bytes.substr(i, 1));
    } else {
      size_t size = 0;
      int width = 0;
      if (!screen_model::TakeChar(s, bytes.substr(i), size, width)) break;
      screen_model::PutChar(s, std::string(bytes.substr(i, size)), width);
      i += size;
    }
    if (s.Col < 0 || s.Col > s.Columns) s.Fault = "cursor outside the screen";
  }
}

// A row's characters, without the blanks at its end.
inline std::string RowText(const Screen& s, int row) {
  std::string text;
  for (const std::string& cell : s.Cells[row]) text += cell;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The rows down to the last that is not empty.
inline std::vector<std::string> Rows(const Screen& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.Rows; ++r) rows.push_back(RowText(s, r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Where the next character will appear; a pending wrap counts as the start
// of the next row.
inline std::pair<int, int> NextPlace(const Screen& s) {
  return s.Col == s.Columns ? std::pair{s.Row + 1, 0} : std::pair{s.Row, s.Col};
}
