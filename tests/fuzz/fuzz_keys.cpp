// The keyboard side: random byte streams, cut into random reads as a
// terminal delivers them, through DecodeKey and EditLine at terminal widths
// from 1 to 300, with resizes and continues in between. Checked against a
// plain model of the editing keys and the terminal's, of which only the
// cursor is followed:
//   - the line holds at most 126 characters and 255 bytes, and exactly the
//     text the model gives;
//   - the echo is well-formed: whole UTF-8 characters and printable bytes,
//     no C1 or bidirectional control, CR, LF and the editor's sequences
//     ESC [n A, ESC [n B, ESC [n G, ESC [J;
//   - the cursor the echo leaves stays within the screen's width and stands
//     where the editor thinks it does.
//
// Input: two bytes for the width, one for the prompt's length, then chunks,
// each led by a byte c:
//   0xff     the program continues after a stop: the line is drawn again on
//            a fresh row;
//   0xfe w   the terminal is resized to 1 + w * 300 / 256 columns;
//   else     a read of (c & 0x7f) + 1 bytes; with c & 0x80 no byte follows
//            soon after it, so that an Esc begun is decoded as it stands (the
//            rest of a character is waited for, up to the input's end).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"         // internal: the key decoder
#include "console/line_editor.h"  // internal: the line editor
#include "tests/lib/hex.h"
#include "tests/lib/screen_model.h"
#include "tests/lib/utf8.h"

namespace {

// What failed, a note, and the bytes it is about in hex.
[[noreturn]] void Fail(const char* what, std::string_view bytes, const std::string& note = "") {
  std::fprintf(stderr, "fuzz_keys: %s: %s%s%s\n", what, note.c_str(), note.empty() ? "" : ": ", Hex(bytes).c_str());
  std::abort();
}

// The editing keys, plainly: a list of characters.
struct Model {
  std::vector<std::string> Chars;
  size_t Bytes = 0;

  bool Add(const std::string& c) {
    if (Chars.size() >= 126 || Bytes + c.size() > 255) return false;
    Chars.push_back(c);
    Bytes += c.size();
    return true;
  }
  std::string Text() const {
    std::string t;
    for (const std::string& c : Chars) t += c;
    return t;
  }
};

// The line's characters: well-formed UTF-8, each other byte one of its own.
std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> chars;
  while (!text.empty()) {
    size_t n = Utf8Size(text, 0);
    chars.emplace_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return chars;
}

struct Run {
  std::unique_ptr<LineState> Line = std::make_unique<LineState>();
  BoundedString Previous{};
  std::vector<std::string> PreviousChars;
  Model Expected;
  // Only the cursor, its Row counted from the row the line began on.
  Screen Term = MakeScreen(80, 0, kEditorTerminal);
  std::string Prompt;

  void Start(int columns) {
    // The prompt stands on the cursor's row.
    Term = MakeScreen(columns, 0, kEditorTerminal);
    Expected = Model{};
    StartLine(*Line, Prompt, Prompt.size(), columns);
    Term.Col = Line->StartColumn;
    Check("start");
  }

  void Check(const char* after) {
    const LineState& l = *Line;
    if (l.Chars > kMaxLineChars || l.Text.Length > kMaxLength) Fail("line too long", View(l.Text));
    if (View(l.Text) != Expected.Text())
      Fail(after, View(l.Text), "the text is not the model's " + Hex(Expected.Text()));
    if (l.Col < 0 || l.Col > l.Columns) Fail("editor's cursor outside the screen", View(l.Text));
    if (l.Col != Term.Col || l.Row != Term.Row) {
      char where[96];
      std::snprintf(where, sizeof where, "editor at %d,%d, the echo at %d,%d (%d columns)", l.Row, l.Col, Term.Row,
                    Term.Col, l.Columns);
      Fail(after, View(l.Text), where);
    }
  }

  // The echo through the terminal; what it cannot take is a fault.
  void Follow(std::string_view echo) {
    FeedScreen(Term, echo);
    if (!Term.Fault.empty()) Fail("the echo", echo, Term.Fault);
  }

  void Echo(const char* after) {
    if (Line->EchoLength > kMaxEchoBytes) Fail("echo past its buffer", View(Line->Text), after);
    Follow(std::string_view(Line->Echo, Line->EchoLength));
    Check(after);
  }

  void Key(const ::Key& key) {
    LineResult result = EditLine(*Line, Previous, key);
    if (key.Kind == kKeyChar) {
      Expected.Add(std::string(key.Bytes, key.Length));
    } else if (key.Kind == kKeyControl) {
      switch (key.Code) {
        case 0x7f:
        case 0x08:
        case 0x13:
          if (!Expected.Chars.empty()) {
            Expected.Bytes -= Expected.Chars.back().size();
            Expected.Chars.pop_back();
          }
          break;
        case 0x1b:
        case 0x01: Expected = Model{}; break;
        case 0x04:
          if (Expected.Chars.size() < PreviousChars.size()) Expected.Add(PreviousChars[Expected.Chars.size()]);
          break;
        case 0x06:
          while (Expected.Chars.size() < PreviousChars.size() && Expected.Add(PreviousChars[Expected.Chars.size()])) {
          }
          break;
        default: break;
      }
    }
    bool done = key.Kind == kKeyControl && key.Code == '\r';
    bool broken = key.Kind == kKeyControl && key.Code == 0x03;
    if ((result == kLineDone) != done || (result == kLineBreak) != broken)
      Fail("wrong end of the line", std::string_view(key.Bytes, key.Length));
    if (broken) {
      Start(Line->Columns);  // the program would end here
      return;
    }
    Echo("key");
    if (done) {
      Previous = Line->Text;
      PreviousChars = Split(View(Previous));
      Start(Line->Columns);
    }
  }

  void Again(int columns, bool onNewRow) {
    long row = 0;
    int col = 0;
    if (!onNewRow) {
      // A terminal that rewraps puts the cursor where the cells before it
      // end at the new width, counted from the prompt's first row; behind
      // the last cell drawn it waits at a row's end for the wrap.
      const LineState& l = *Line;
      long cells = static_cast<long>(l.PromptColumns) - l.StartColumn + static_cast<long>(l.Row) * l.Columns + l.Col;
      bool last = static_cast<long>(l.Row) * l.Columns + l.Col == l.Reach;
      row = cells / columns;
      col = static_cast<int>(cells % columns);
      if (last && cells > 0 && col == 0) {
        --row;
        col = columns;
      }
    }
    // After a continue the shell's lines have left the cursor on a row of
    // its own.
    Term = MakeScreen(columns, 0, kEditorTerminal);
    Term.Row = static_cast<int>(row);
    Term.Col = col;
    DrawLineAgain(*Line, columns, onNewRow);
    if (Line->EchoLength > kMaxEchoBytes) Fail("echo past its buffer", "drawn again");
    Follow(std::string_view(Line->Echo, Line->EchoLength));
    // The editor counts rows from the prompt's last one.
    if (Line->PromptColumns > 0) Term.Row -= static_cast<int>((Line->PromptColumns - 1) / columns);
    Check(onNewRow ? "drawn again on a new row" : "drawn again after a resize");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int columns = 1 + (data[0] | data[1] << 8) % 300;
  static const char kPrompt[] = "Nome do arquivo: >> Tecle <enter> para continuar... Palavra: ";
  size_t promptLength = data[2] % 96;
  Run run;
  for (size_t i = 0; i < promptLength; ++i) run.Prompt += kPrompt[i % (sizeof kPrompt - 1)];
  run.Start(columns);
  std::string queue;
  size_t at = 3;
  while (at < size) {
    uint8_t c = data[at++];
    if (c == 0xff) {
      run.Again(run.Line->Columns, true);
      continue;
    }
    if (c == 0xfe) {
      if (at >= size) break;
      run.Again(1 + data[at++] * 300 / 256, false);
      continue;
    }
    size_t n = (c & 0x7fu) + 1;
    if (n > size - at) n = size - at;
    queue.append(reinterpret_cast<const char*>(data + at), n);
    at += n;
    bool quiet = (c & 0x80) != 0 || at == size;
    for (;;) {
      Key key{};
      auto bytes = reinterpret_cast<const uint8_t*>(queue.data());
      size_t used = DecodeKey(bytes, queue.size(), false, key);
      // As the console waits: a pause makes a lone Esc the Esc key, while
      // a character cut short waits for its rest, up to the input's end.
      bool cut = !queue.empty() && (queue[0] == '\x1b' ? quiet : at == size);
      if (used == 0 && cut) used = DecodeKey(bytes, queue.size(), true, key);
      if (used == 0) break;
      if (used > queue.size()) Fail("key longer than its bytes", queue);
      queue.erase(0, used);
      run.Key(key);
    }
  }
  return 0;
}
