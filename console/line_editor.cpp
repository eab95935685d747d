#include "console/line_editor.h"

#include <cstdio>
#include <cstring>

namespace {

// A terminal stops a cursor at its top row; no longer line is drawn again.
constexpr uint64_t kMaxRowsUp = 10000;

// Echo is sized for the most one key can emit; what would pass its end is
// dropped here all the same, rather than written beyond it.
void Emit(LineState& line, const char* bytes, size_t count) {
  size_t room = sizeof line.Echo - line.EchoLength;
  if (count > room) count = room;
  std::memcpy(line.Echo + line.EchoLength, bytes, count);
  line.EchoLength += count;
}

// The cursor after the terminal has drawn something width columns wide; a
// character that does not fit the row goes to the start of the next, and
// one wider than the screen leaves the cursor at its end.
void Advance(LineState& line, int width) {
  if (width == 0) return;
  if (line.Col + width > line.Columns) {
    ++line.Row;
    line.Col = 0;
  }
  line.Col = line.Col + width > line.Columns ? line.Columns : line.Col + width;
  int at = line.Row * line.Columns + line.Col;
  if (at > line.Reach) line.Reach = at;
}

void MoveTo(LineState& line, int row, int col) {
  char seq[32];
  if (row < line.Row) Emit(line, seq, static_cast<size_t>(std::snprintf(seq, sizeof seq, "\x1b[%dA", line.Row - row)));
  if (row > line.Row) Emit(line, seq, static_cast<size_t>(std::snprintf(seq, sizeof seq, "\x1b[%dB", row - line.Row)));
  Emit(line, seq, static_cast<size_t>(std::snprintf(seq, sizeof seq, "\x1b[%dG", col + 1)));
  line.Row = row;
  line.Col = col;
}

// A byte that is no UTF-8 character shows as U+FFFD, as a terminal shows
// it, so that the terminal cannot join it to the bytes that follow; so do
// the controls a name could send the terminal, and a character wider than
// the screen, which a terminal would not draw at all.
bool ShownNarrow(const LineState& line, const char* bytes, size_t size) {
  return ShownAsReplacement(bytes, size) || CharWidth(bytes, size) > line.Columns;
}

void EmitChar(LineState& line, const char* bytes, size_t size) {
  if (ShownNarrow(line, bytes, size)) {
    Emit(line, "\xef\xbf\xbd", 3);
  } else {
    Emit(line, bytes, size);
  }
}

// The characters from..to of the text, which starts its bytes at at.
void EmitChars(LineState& line, int from, int to, size_t at) {
  for (int i = from; i < to; ++i) {
    EmitChar(line, line.Text.Chars + at, line.Sizes[i]);
    at += line.Sizes[i];
  }
}

bool Append(LineState& line, const char* bytes, size_t size) {
  if (line.Chars >= kMaxLineChars || line.Text.Length + size > kMaxLength) return false;
  std::memcpy(line.Text.Chars + line.Text.Length, bytes, size);
  line.Text.Length = static_cast<uint8_t>(line.Text.Length + size);
  int width = ShownNarrow(line, bytes, size) ? 1 : CharWidth(bytes, size);
  int i = line.Chars++;
  line.Sizes[i] = static_cast<uint8_t>(size);
  line.Widths[i] = static_cast<uint8_t>(width);
  EmitChar(line, bytes, size);
  bool wraps = width > 0 && line.Col + width > line.Columns;
  line.Rows[i] = static_cast<int16_t>(wraps ? line.Row + 1 : line.Row);
  line.Cols[i] = static_cast<int16_t>(wraps ? 0 : line.Col);
  Advance(line, width);
  return true;
}

void EraseChars(LineState& line, int keep) {
  if (keep < 0 || keep >= line.Chars) return;
  bool marks = false;
  for (int i = keep; i < line.Chars; ++i) {
    line.Text.Length = static_cast<uint8_t>(line.Text.Length - line.Sizes[i]);
    marks = marks || line.Widths[i] == 0;
    MoveTo(line, line.Rows[i], line.Cols[i]);
    for (int w = 0; w < line.Widths[i]; ++w) {
      Emit(line, " ", 1);
      Advance(line, 1);
    }
  }
  // A combining mark shares its letter's cell: drawing the letter again is
  // what takes the mark away. Marks at the start of the line have joined
  // the prompt's last character.
  int base = keep - 1;
  while (base >= 0 && line.Widths[base] == 0) --base;
  if (marks && base >= 0) {
    size_t from = line.Text.Length;
    for (int i = base; i < keep; ++i) from -= line.Sizes[i];
    MoveTo(line, line.Rows[base], line.Cols[base]);
    EmitChars(line, base, keep, from);
    for (int i = base; i < keep; ++i) Advance(line, line.Widths[i]);
  } else if (marks && line.PromptLength > 0) {
    size_t last = line.PromptLength - 1;
    while (last > 0 && (static_cast<uint8_t>(line.Prompt[last]) & 0xc0) == 0x80) --last;
    int width = CharWidth(line.Prompt + last, line.PromptLength - last);
    if (line.StartColumn >= width) {
      MoveTo(line, 0, line.StartColumn - width);
      Emit(line, line.Prompt + last, line.PromptLength - last);
      Advance(line, width);
      EmitChars(line, 0, keep, 0);  // the marks kept, if any
    }
  }
  // Behind the last character kept, so that no gap opens where a wide
  // character had wrapped early.
  int row = 0, col = line.StartColumn;
  if (keep > 0) {
    row = line.Rows[keep - 1];
    col = line.Cols[keep - 1] + line.Widths[keep - 1];
  }
  if (col >= line.Columns) {
    ++row;
    col = 0;
  }
  MoveTo(line, row, col);
  line.Chars = keep;
}

// Copies the characters of the line before from the current position on.
void Restore(LineState& line, const BoundedString& previous, bool all) {
  size_t at = 0;
  for (int i = 0; i < line.Chars && at < previous.Length; ++i) {
    at += CharSize(previous.Chars + at, previous.Length - at);
  }
  while (at < previous.Length) {
    size_t size = CharSize(previous.Chars + at, previous.Length - at);
    if (!Append(line, previous.Chars + at, size) || !all) return;
    at += size;
  }
}

}  // namespace

void StartLine(LineState& line, std::string_view prompt, uint64_t promptColumns, int columns) {
  line.Text.Length = 0;
  line.Chars = 0;
  line.Columns = columns > 0 ? columns : 80;
  if (prompt.size() > kMaxPromptBytes) prompt.remove_prefix(prompt.size() - kMaxPromptBytes);
  std::memmove(line.Prompt, prompt.data(), prompt.size());  // a line drawn again keeps its own
  line.PromptLength = prompt.size();
  line.PromptColumns = promptColumns;
  line.StartColumn = promptColumns == 0 ? 0 : static_cast<int>((promptColumns - 1) % line.Columns) + 1;
  line.Row = 0;
  line.Col = line.StartColumn;
  line.Reach = line.StartColumn;
  line.EchoLength = 0;
}

void DrawLineAgain(LineState& line, int columns, bool onNewRow) {
  line.EchoLength = 0;
  if (columns <= 0) columns = 80;
  if (!onNewRow) {
    // Where the prompt's row began: the cells from there to the cursor, laid
    // out again at the new width. A cursor behind the last cell drawn that
    // comes to a row's end waits there for the wrap.
    uint64_t before = line.PromptColumns - static_cast<uint64_t>(line.StartColumn);
    uint64_t cells = before + static_cast<uint64_t>(line.Row * line.Columns + line.Col);
    bool last = line.Row * line.Columns + line.Col == line.Reach;
    bool pending = last && cells > 0 && cells % static_cast<uint64_t>(columns) == 0;
    uint64_t rows = (pending ? cells - 1 : cells) / static_cast<uint64_t>(columns);
    line.Row = static_cast<int>(rows < kMaxRowsUp ? rows : kMaxRowsUp);
    MoveTo(line, 0, 0);
  } else {
    Emit(line, "\r", 1);
  }
  // Cleared from one cell on, so that the clear never starts at the
  // screen's first cell, where a terminal may keep the whole screen in its
  // history rather than clear it.
  Emit(line, " \x1b[J\r", 5);
  Emit(line, line.Prompt, line.PromptLength);
  BoundedString text = line.Text;
  uint8_t sizes[kMaxLineChars];
  int chars = line.Chars;
  std::memcpy(sizes, line.Sizes, sizeof sizes);
  size_t echoed = line.EchoLength;
  StartLine(line, std::string_view(line.Prompt, line.PromptLength), line.PromptLength, columns);
  line.EchoLength = echoed;
  size_t at = 0;
  for (int i = 0; i < chars; ++i) {
    Append(line, text.Chars + at, sizes[i]);
    at += sizes[i];
  }
}

LineResult EditLine(LineState& line, const BoundedString& previous, const Key& key) {
  line.EchoLength = 0;
  if (key.Kind == kKeyChar) {
    Append(line, key.Bytes, key.Length);
    return kLineGoOn;
  }
  if (key.Kind == kKeyExtended) return kLineGoOn;
  switch (key.Code) {
    case kKeyEnter:
      Emit(line, "\r\n", 2);
      line.Row += 1;
      line.Col = 0;
      return kLineDone;
    case kKeyCtrlC: return kLineBreak;
    case kKeyBackspace:
    case kKeyCtrlH:
    case kKeyCtrlS: EraseChars(line, line.Chars - 1); return kLineGoOn;
    case kKeyEsc:
    case kKeyCtrlA: EraseChars(line, 0); return kLineGoOn;
    case kKeyCtrlD: Restore(line, previous, false); return kLineGoOn;
    case kKeyCtrlF: Restore(line, previous, true); return kLineGoOn;
    default: return kLineGoOn;
  }
}

bool ReplaceText(LineState& line, size_t keep, std::string_view text) {
  line.EchoLength = 0;
  int kept = 0;
  size_t bytes = 0;
  while (kept < line.Chars && bytes + line.Sizes[kept] <= keep) bytes += line.Sizes[kept++];
  int count = 0;
  for (size_t at = 0; at < text.size(); ++count) at += CharSize(text.data() + at, text.size() - at);
  if (kept + count > kMaxLineChars || bytes + text.size() > kMaxLength) return false;
  size_t at = 0;
  while (kept < line.Chars && at < text.size()) {
    size_t size = CharSize(text.data() + at, text.size() - at);
    if (size != line.Sizes[kept] || std::memcmp(line.Text.Chars + bytes, text.data() + at, size) != 0) break;
    bytes += size;
    at += size;
    ++kept;
  }
  EraseChars(line, kept);
  while (at < text.size()) {
    size_t size = CharSize(text.data() + at, text.size() - at);
    Append(line, text.data() + at, size);
    at += size;
  }
  return true;
}
