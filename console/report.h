// The run-time error report, "Runtime error NNN at MMMM:LLLL.": the number,
// the module of the failing call and its line. Pure.
#pragma once

#include <cstddef>

#include "console/basics.h"
#include "console/run_errors.h"

struct Report {
  char Text[48];
  size_t Length;
};

// The report with its line end: CR LF, or LF alone for a filter.
Report MakeReport(RunErrorNumber number, Where at, bool lineFeedOnly);
