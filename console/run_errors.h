// The run-time error numbers. Each ends the run with the report and is its
// exit code; every service that raises one names it here, and --help lists
// them from here.
#pragma once

#include "console/messages.h"

enum RunErrorNumber : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kWriteFault = 160,  // the screen cannot be written
  kReadFault = 161,   // a read fails, or the terminal is gone
  kDeviceError = 162,
  kHeapExhausted = 203,
};

struct RunErrorMeaning {
  RunErrorNumber Number;
  const char* Meaning;
};

// Every number, in ascending order, with what --help says of it; neighbours
// that say the same are told as one range.
inline constexpr RunErrorMeaning kRunErrors[] = {
    {kFileNotFound, N_("file not found")},
    {kPathNotFound, N_("path not found")},
    {kTooManyOpenFiles, N_("too many open files")},
    {kAccessDenied, N_("access denied")},
    {kWriteFault, N_("device errors")},
    {kReadFault, N_("device errors")},
    {kDeviceError, N_("device errors")},
    {kHeapExhausted, N_("out of memory")},
};
