// Tab at the file-name prompt: the completed name put on the line through
// the line editor, the cycle through several matches, and the bell when
// there is nothing to complete. Pure, apart from reading directories.
#pragma once

#include "console/bounded_string.h"
#include "console/line_editor.h"

// What a run of Tabs has shown; any other key ends the run (Cycling false).
struct TabCycle {
  bool Cycling;
  BoundedString Base;   // the line as it was when the cycle began
  BoundedString Shown;  // the name last shown, empty for Base itself
};

// Applies one Tab; line.Echo then holds what the screen must show.
void PressTab(LineState& line, TabCycle& cycle);
