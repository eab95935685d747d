// Typed lines with echo and editing, kept right on the screen through resize
// and continue, and single keys without echo.
#include <cstring>

#include "console/command_line.h"
#include "console/console.h"
#include "console/core.h"
#include "console/line_editor.h"
#include "console/tab_completion.h"
#include "console/terminal.h"

namespace {

bool gHasPendingScan = false;
uint8_t gPendingScan = 0;
BoundedString gPrevious;  // the line read before, for Ctrl-D and Ctrl-F

// A file name: given on the command line, or typed with Tab completing it.
void ReadLineInto(BoundedString& line, bool fileName, Where at) {
  gHasPendingScan = false;
  FlushScreen(at);
  TakeTerminalEvents();  // a resize or continue before the line is none of its business
  static LineState state;
  StartLine(state, LineSoFar(), LineColumns(), TerminalColumns());
  TabCycle tabs{};
  for (;;) {
    Key key;
    if ((!fileName || !NextGivenKey(key)) && !NextKeyOrEvent(key, at)) {
      // The shell's job lines have moved the cursor on a continue; a resize
      // has moved the line's rows.
      unsigned events = TakeTerminalEvents();
      int columns = TerminalColumns();
      if ((events & kContinued) || columns != state.Columns) {
        DrawLineAgain(state, columns, (events & kContinued) != 0);
        PutScreen(state.Echo, state.EchoLength, at);
        FlushScreen(at);
      }
      continue;
    }
    LineResult result = kLineGoOn;
    if (fileName && key.Kind == kKeyControl && key.Code == kKeyTab) {
      PressTab(state, tabs);
    } else {
      tabs.Cycling = false;
      result = EditLine(state, gPrevious, key);
    }
    if (result == kLineBreak) Break();
    PutScreen(state.Echo, state.EchoLength, at);
    if (result == kLineDone) break;
    FlushScreen(at);
  }
  AtLineStart();
  gPrevious = state.Text;
  line = state.Text;
}

// A given name too long for a typed line, echoed as typing it would echo
// it; its first characters are the line before, for Ctrl-D and Ctrl-F.
void ShowLongName(std::string_view name, Where at) {
  FlushScreen(at);
  size_t kept = 0;
  int chars = 0;
  for (size_t at_byte = 0; at_byte < name.size();) {
    size_t size = CharSize(name.data() + at_byte, name.size() - at_byte);
    if (size == 1 && static_cast<uint8_t>(name[at_byte]) >= 0x80) {
      PutScreen("\xef\xbf\xbd", 3, at);  // no UTF-8 character: shown as U+FFFD
    } else {
      PutScreen(name.data() + at_byte, size, at);
    }
    at_byte += size;
    if (++chars <= kMaxLineChars && at_byte <= static_cast<size_t>(kMaxLength)) kept = at_byte;
  }
  PutScreen("\r\n", 2, at);
  AtLineStart();
  AssignString(gPrevious, name.substr(0, kept));
}

}  // namespace

void ReadLine(PathName& name, Where at) {
  gHasPendingScan = false;
  std::string_view given;
  BoundedString line;
  if (TakeLongGivenName(given)) {
    ShowLongName(given, at);
  } else {
    ReadLineInto(line, true, at);
    given = View(line);
  }
  std::memcpy(name.Chars, given.data(), given.size());
  name.Length = given.size();
}

void WaitForEnter(Where at) {
  BoundedString discarded;
  ReadLineInto(discarded, false, at);
}

int WaitForKey(Where at) {
  FlushScreen(at);
  if (gHasPendingScan) {
    gHasPendingScan = false;
    return gPendingScan;
  }
  Key key = NextKey(at);
  if (key.Kind == kKeyExtended) {
    gHasPendingScan = true;
    gPendingScan = key.Scan;
    return 0;
  }
  return key.Code;
}
