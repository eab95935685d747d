/*
 * Completes the name on the line at the first Tab; when that changes nothing and several names
 * match, further Tabs step through them and then back to the line as typed.
 */
#include "console/tab_completion.h"

#include "console/completion.h"

namespace {

void Bell(LineState& line) {
  line.Echo[0] = '\a';
  line.EchoLength = 1;
}

bool Put(LineState& line, const Completion& c) { return ReplaceText(line, c.Keep, {c.Tail, c.TailLength}); }

}  // namespace

void PressTab(LineState& line, TabCycle& cycle) {
  line.EchoLength = 0;
  if (!cycle.Cycling) {
    Completion c = CompleteName(View(line.Text));
    if (!c.Found) {
      Bell(line);
      return;
    }
    std::string_view now = View(line.Text);
    if (now.substr(c.Keep) != std::string_view(c.Tail, c.TailLength)) {
      if (!Put(line, c)) Bell(line);
      return;
    }
    if (c.Matches < 2) return;  // already the whole name of the one match
    cycle.Cycling = true;
    cycle.Base = line.Text;
    cycle.Shown.Length = 0;
  }
  // Searches from Base, because the line itself already holds the match shown last.
  Completion next = NextMatch(View(cycle.Base), View(cycle.Shown));
  if (!next.Found) {
    // Emptied, so that the next Tab starts the round again.
    cycle.Shown.Length = 0;
    ReplaceText(line, 0, View(cycle.Base));
    return;
  }
  AssignString(cycle.Shown, std::string_view(next.Tail, next.NameLength));
  if (!Put(line, next)) Bell(line);
}
