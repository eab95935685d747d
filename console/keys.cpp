#include "console/keys.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kEsc = 0x1b;

size_t MakeExtended(Key& key, uint8_t scan, size_t used) {
  key = Key{};
  key.Kind = kKeyExtended;
  key.Scan = scan;
  return used;
}

size_t MakeSingle(Key& key, uint8_t byte) {
  key = Key{};
  key.Kind = (byte < 0x20 || byte == 0x7f) ? kKeyControl : kKeyChar;
  key.Code = byte;
  key.Length = 1;
  key.Bytes[0] = static_cast<char>(byte);
  return 1;
}

uint8_t TildeScan(int param) {
  switch (param) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint8_t>(kScanF1 + param - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint8_t>(kScanF1 + 5 + param - 17);
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return kScanNone;
  }
}

uint8_t LetterScan(uint8_t final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<uint8_t>(kScanF1 + final - 'P');
    default: return kScanNone;
  }
}

// ESC [ params final. Returns 0 while incomplete.
size_t DecodeCsi(const uint8_t* b, size_t n, Key& key) {
  if (n >= 3 && b[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
    if (n < 4) return 0;
    uint8_t scan = (b[3] >= 'A' && b[3] <= 'E') ? static_cast<uint8_t>(kScanF1 + b[3] - 'A') : uint8_t{kScanNone};
    return MakeExtended(key, scan, 4);
  }
  int first = -1;
  bool inFirst = true;
  for (size_t i = 2; i < n; ++i) {
    uint8_t c = b[i];
    if (c >= '0' && c <= '9') {
      if (inFirst) first = (first < 0 ? 0 : first) * 10 + (c - '0');
      if (first > 1000) first = 1000;
    } else if (c == ';') {
      inFirst = false;
    } else if (c >= 0x40 && c <= 0x7e) {
      uint8_t scan = c == '~' ? TildeScan(first) : LetterScan(c);
      return MakeExtended(key, scan, i + 1);
    } else if (c < 0x20 || c > 0x7e) {
      // Not a sequence after all: Esc was a key of its own.
      return MakeSingle(key, kEsc);
    }
  }
  return 0;
}

// Bytes a UTF-8 sequence with this first byte takes; 1 for a stray byte.
size_t LeadSize(uint8_t lead) {
  return lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 1;
}

}  // namespace

size_t CharSize(const char* bytes, size_t count) {
  size_t size = LeadSize(static_cast<uint8_t>(bytes[0]));
  if (size > count) return 1;
  for (size_t i = 1; i < size; ++i) {
    if ((static_cast<uint8_t>(bytes[i]) & 0xc0) != 0x80) return 1;
  }
  return size;
}

int CharWidth(const char* bytes, size_t length) {
  auto b = reinterpret_cast<const uint8_t*>(bytes);
  if (length < 2) return 1;
  uint32_t cp = length == 2   ? (b[0] & 0x1fu) << 6 | (b[1] & 0x3fu)
                : length == 3 ? (b[0] & 0x0fu) << 12 | (b[1] & 0x3fu) << 6 | (b[2] & 0x3fu)
                              : (b[0] & 0x07u) << 18 | (b[1] & 0x3fu) << 12 | (b[2] & 0x3fu) << 6 | (b[3] & 0x3fu);
  if ((cp >= 0x300 && cp <= 0x36f) || (cp >= 0x1ab0 && cp <= 0x1aff) || (cp >= 0x1dc0 && cp <= 0x1dff) ||
      (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x20d0 && cp <= 0x20ff) || (cp >= 0xfe00 && cp <= 0xfe0f) ||
      (cp >= 0xfe20 && cp <= 0xfe2f))
    return 0;
  if ((cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0xa4cf && cp != 0x303f) ||
      (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) ||
      (cp >= 0xff00 && cp <= 0xff60) || (cp >= 0xffe0 && cp <= 0xffe6) || (cp >= 0x1f300 && cp <= 0x1f64f) ||
      (cp >= 0x1f900 && cp <= 0x1f9ff) || (cp >= 0x20000 && cp <= 0x3fffd))
    return 2;
  return 1;
}

size_t DecodeKey(const uint8_t* b, size_t n, bool final, Key& key) {
  if (n == 0) return 0;
  uint8_t c = b[0];
  if (c == kEsc) {
    if (n == 1) return final ? MakeSingle(key, kEsc) : 0;
    size_t used = 0;
    if (b[1] == '[') {
      used = DecodeCsi(b, n, key);
    } else if (b[1] == 'O') {
      used = n < 3 ? 0 : MakeExtended(key, LetterScan(b[2]), 3);
    } else {
      return MakeSingle(key, kEsc);
    }
    if (used == 0 && final) return MakeSingle(key, kEsc);
    return used;
  }
  if (c < 0x80) return MakeSingle(key, c);
  size_t size = CharSize(reinterpret_cast<const char*>(b), n);
  if (size == 1 && !final) {
    // Wait for the rest of a sequence whose bytes so far are sound.
    size_t lead = LeadSize(c);
    bool sound = true;
    for (size_t i = 1; i < n && i < lead; ++i) sound = sound && (b[i] & 0xc0) == 0x80;
    if (lead > n && sound) return 0;
  }
  key = Key{};
  key.Kind = kKeyChar;
  key.Code = c;
  key.Length = static_cast<uint8_t>(size);
  std::memcpy(key.Bytes, b, size);
  return size;
}

namespace {

void Emit(LineState& line, const char* bytes, size_t count) {
  if (line.EchoLength + count > sizeof line.Echo) return;
  std::memcpy(line.Echo + line.EchoLength, bytes, count);
  line.EchoLength += count;
}

// The cursor after the terminal has drawn something width columns wide; a
// character that does not fit the row goes to the start of the next.
void Advance(LineState& line, int width) {
  if (width == 0) return;
  if (line.Col + width > line.Columns) {
    ++line.Row;
    line.Col = 0;
  }
  line.Col += width;
}

void MoveTo(LineState& line, int row, int col) {
  char seq[32];
  if (row < line.Row) Emit(line, seq, static_cast<size_t>(std::snprintf(seq, sizeof seq, "\x1b[%dA", line.Row - row)));
  if (row > line.Row) Emit(line, seq, static_cast<size_t>(std::snprintf(seq, sizeof seq, "\x1b[%dB", row - line.Row)));
  Emit(line, seq, static_cast<size_t>(std::snprintf(seq, sizeof seq, "\x1b[%dG", col + 1)));
  line.Row = row;
  line.Col = col;
}

bool Append(LineState& line, const char* bytes, size_t size) {
  if (line.Chars >= kMaxLineChars || line.Text.Length + size > kMaxLength) return false;
  std::memcpy(line.Text.Chars + line.Text.Length, bytes, size);
  line.Text.Length = static_cast<uint8_t>(line.Text.Length + size);
  int width = CharWidth(bytes, size);
  int i = line.Chars++;
  line.Sizes[i] = static_cast<uint8_t>(size);
  line.Widths[i] = static_cast<uint8_t>(width);
  Emit(line, bytes, size);
  Advance(line, width);
  line.Rows[i] = static_cast<int16_t>(line.Row);
  line.Cols[i] = static_cast<int16_t>(line.Col - width);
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
  // what takes the mark away.
  int base = keep - 1;
  while (base > 0 && line.Widths[base] == 0) --base;
  if (marks && base >= 0 && line.Widths[base] > 0) {
    size_t from = line.Text.Length;
    for (int i = base; i < keep; ++i) from -= line.Sizes[i];
    MoveTo(line, line.Rows[base], line.Cols[base]);
    Emit(line, line.Text.Chars + from, line.Text.Length - from);
    for (int i = base; i < keep; ++i) Advance(line, line.Widths[i]);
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

void StartLine(LineState& line, int startColumn, int columns) {
  line.Text.Length = 0;
  line.Chars = 0;
  line.Columns = columns > 0 ? columns : 80;
  line.StartColumn = startColumn < 0 ? 0 : startColumn > line.Columns ? line.Columns : startColumn;
  line.Row = 0;
  line.Col = line.StartColumn;
  line.EchoLength = 0;
}

LineResult EditLine(LineState& line, const BoundedString& previous, const Key& key) {
  if (key.Kind == kKeyChar) {
    Append(line, key.Bytes, key.Length);
    return kLineGoOn;
  }
  if (key.Kind == kKeyExtended) return kLineGoOn;
  switch (key.Code) {
    case '\r':
      Emit(line, "\r\n", 2);
      line.Row += 1;
      line.Col = 0;
      return kLineDone;
    case 0x03: return kLineBreak;
    case 0x7f:
    case 0x08:
    case 0x13:  // Backspace, Ctrl-H, Ctrl-S
      EraseChars(line, line.Chars - 1);
      return kLineGoOn;
    case 0x1b:
    case 0x01:  // Esc, Ctrl-A
      EraseChars(line, 0);
      return kLineGoOn;
    case 0x04:  // Ctrl-D
      Restore(line, previous, false);
      return kLineGoOn;
    case 0x06:  // Ctrl-F
      Restore(line, previous, true);
      return kLineGoOn;
    default: return kLineGoOn;
  }
}
