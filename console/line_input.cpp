// Typed lines with echo and editing, and single keys without echo.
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
  int columns = TerminalColumns();
  uint64_t written = LineColumns();
  int start = written == 0 ? 0 : static_cast<int>((written - 1) % static_cast<uint64_t>(columns)) + 1;
  static LineState state;
  StartLine(state, start, columns);
  TabCycle tabs{};
  for (;;) {
    Key key;
    if (!fileName || !NextGivenKey(key)) key = NextKey(at);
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
