// What every console service names, at the bottom of the console: where a
// call came from, for the run-time error report, and a file's name as it is
// read. The run-time error numbers are in run_errors.h beside it.
#pragma once

#include <limits.h>

#include <cstddef>
#include <string_view>

// Where a service was called from, for the run-time error report. The
// builtins rather than std::source_location, which not every compiler that
// builds this code can use with this library.
struct Where {
  const char* File;
  unsigned Line;

  static constexpr Where current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return Where{file, line};
  }
  constexpr const char* file_name() const { return File; }
  constexpr unsigned line() const { return Line; }
};

// A file's name as the prompt reads it: typed, at most 126 characters, or
// given on the command line, as long as the system takes.
struct PathName {
  size_t Length;
  char Chars[PATH_MAX];
};

inline std::string_view View(const PathName& name) { return {name.Chars, name.Length}; }
