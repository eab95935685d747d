/*
 * Builds the run-time error line inside the returned Report, with the module number taken from the
 * folder in the caller's source path.
 */
#include "console/report.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// By the folder the source file stands in, wherever the checkout lives.
int ModuleNumber(const char* file) {
  // For "src/console/report.cpp" end is the last slash and start steps back to the "c" of
  // "console", giving 1; a path without a slash gives 0.
  const char* end = std::strrchr(file, '/');
  if (end == nullptr) return 0;
  const char* start = end;
  while (start > file && start[-1] != '/') --start;
  std::string_view folder(start, static_cast<size_t>(end - start));
  if (folder == "console") return 1;
  if (folder == "scanner") return 2;
  if (folder == "tree") return 3;
  if (folder == "wordcount") return 4;
  if (folder == "wordview") return 5;
  return 0;
}

}  // namespace

Report MakeReport(RunErrorNumber number, Where at, bool lineFeedOnly) {
  Report r{};
  int n = std::snprintf(r.Text, sizeof r.Text, "Runtime error %03d at %04X:%04X.%s", static_cast<int>(number),
                        ModuleNumber(at.file_name()) & 0xffff, at.line() & 0xffff, lineFeedOnly ? "\n" : "\r\n");
  r.Length = n > 0 ? static_cast<size_t>(n) : 0;
  return r;
}
