// Typed lines with echo and editing, kept right on the screen through resize
// and continue, and single keys without echo.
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
    if (fileName && key.Kind == kKeyControl && key.Code == '\t') {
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

}  // namespace

void ReadLine(BoundedString& line, Where at) { ReadLineInto(line, true, at); }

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
