// Typed lines with echo and editing, and single keys without echo.
#include "console/console.h"
#include "console/core.h"
#include "console/line_editor.h"
#include "console/terminal.h"

namespace {

bool gHasPendingScan = false;
uint8_t gPendingScan = 0;
BoundedString gPrevious;  // the line read before, for Ctrl-D and Ctrl-F

void ReadLineInto(BoundedString& line, Where at) {
  gHasPendingScan = false;
  FlushScreen(at);
  int columns = TerminalColumns();
  uint64_t written = LineColumns();
  int start = written == 0 ? 0 : static_cast<int>((written - 1) % static_cast<uint64_t>(columns)) + 1;
  static LineState state;
  StartLine(state, start, columns);
  for (;;) {
    LineResult result = EditLine(state, gPrevious, NextKey(at));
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

void ReadLine(BoundedString& line, Where at) { ReadLineInto(line, at); }

void WaitForEnter(Where at) {
  BoundedString discarded;
  ReadLineInto(discarded, at);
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
