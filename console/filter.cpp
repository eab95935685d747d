// A run as a filter: the screen's output to standard output, and failures
// told on standard error in words, for runs that no one watches.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "console/console.h"
#include "console/core.h"
#include "console/messages.h"
#include "console/terminal.h"

bool gFiltering = false;
bool gFilteredCrLf = false;

namespace {

const char* gProgram = "";
std::string_view gName;

struct Line {
  char Text[PATH_MAX + 512];
  size_t Length;
};

void Add(Line& line, std::string_view text) {
  size_t room = sizeof line.Text - line.Length;
  size_t size = text.size() < room ? text.size() : room;
  std::memcpy(line.Text + line.Length, text.data(), size);
  line.Length += size;
}

// One line on standard error: the program, what it was about, the cause.
void Tell(std::string_view about, int cause) {
  static Line line;
  line.Length = 0;
  Add(line, gProgram);
  Add(line, ": ");
  if (!about.empty()) {
    Add(line, about);
    Add(line, ": ");
  }
  Add(line, SystemError(cause));
  Add(line, "\n");
  WriteAll(STDERR_FILENO, line.Text, line.Length);
}

}  // namespace

bool StartFilter(const char* program, std::string_view name) {
  if (isatty(STDOUT_FILENO)) return false;
  gProgram = program;
  gName = name;
  gFiltering = true;
  return true;
}

void EndFilteredLinesInCrLf() { gFilteredCrLf = true; }

// A pipe whose writer another program made non-blocking is waited on, as a
// blocking one would be; its flag stays as its owner set it.
void SendFiltered(const char* data, size_t size) {
  if (WriteAll(STDOUT_FILENO, data, size)) return;
  // Whoever ignored SIGPIPE still gets the end a closed pipe gives.
  if (errno == EPIPE) _exit(1);
  Tell(Translated("standard output"), errno);
  _exit(1);
}

void FailFiltered(RunErrorNumber number, int cause, std::string_view report) {
  if (cause == ENOMEM) {
    Tell({}, ENOMEM);
  } else {
    Tell(gName.empty() ? std::string_view(Translated("standard input")) : gName, cause != 0 ? cause : EIO);
  }
  WriteAll(STDERR_FILENO, report.data(), report.size());
  _exit(number);
}
