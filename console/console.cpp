// The core of the console: the screen buffer, the key queue, Ctrl-Break and
// the run-time error report, which need each other.
#include "console/console.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/core.h"
#include "console/keys.h"
#include "console/terminal.h"

namespace {

constexpr int kEscWaitMs = 50;
constexpr uint8_t kCtrlC = 0x03;

bool gFailing = false;

char gOut[64 * 1024];
size_t gOutLen = 0;
uint64_t gLineColumns = 0;  // columns written since the last line start

uint8_t gKeys[4096];
size_t gKeyHead = 0;
size_t gKeyTail = 0;

// By the folder the source file stands in, wherever the checkout lives.
int ModuleNumber(const char* file) {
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

// Moves what the terminal has sent into the key queue. Waits up to
// timeoutMs (-1: for ever); returns the bytes that came.
size_t FillKeys(int timeoutMs, Where at) {
  if (gKeyHead > 0) {
    std::memmove(gKeys, gKeys + gKeyHead, gKeyTail - gKeyHead);
    gKeyTail -= gKeyHead;
    gKeyHead = 0;
  }
  if (gKeyTail == sizeof gKeys) return 0;
  if (!HasKeyboard()) RunError(162, at);
  ssize_t n = ReadTerminal(gKeys + gKeyTail, sizeof gKeys - gKeyTail, timeoutMs);
  if (n < 0) RunError(161, at);  // the terminal is gone
  gKeyTail += static_cast<size_t>(n);
  return static_cast<size_t>(n);
}

}  // namespace

void PutScreen(const char* data, size_t size, Where at) {
  while (size > sizeof gOut - gOutLen) {
    size_t room = sizeof gOut - gOutLen;
    std::memcpy(gOut + gOutLen, data, room);
    gOutLen += room;
    data += room;
    size -= room;
    FlushScreen(at);
  }
  if (size == 0) return;  // data may then be null
  std::memcpy(gOut + gOutLen, data, size);
  gOutLen += size;
}

uint64_t LineColumns() { return gLineColumns; }

void AddLineColumns(uint64_t count) { gLineColumns += count; }

void AtLineStart() { gLineColumns = 0; }

void FlushScreen(Where at) {
  if (gOutLen > 0 && !WriteTerminal(gOut, gOutLen)) {
    gOutLen = 0;
    RunError(160, at);
  }
  gOutLen = 0;
  CheckBreak(at);
}

Key NextKey(Where at) {
  for (;;) {
    Key key;
    size_t used = DecodeKey(gKeys + gKeyHead, gKeyTail - gKeyHead, false, key);
    if (used == 0 && gKeyTail > gKeyHead && FillKeys(kEscWaitMs, at) == 0) {
      used = DecodeKey(gKeys + gKeyHead, gKeyTail - gKeyHead, true, key);
    }
    if (used > 0) {
      gKeyHead += used;
      if (key.Kind == kKeyControl && key.Code == kCtrlC) Break();
      return key;
    }
    if (gKeyTail == gKeyHead) FillKeys(-1, at);
  }
}

void CheckBreak(Where at) {
  if (!HasKeyboard()) return;
  while (FillKeys(0, at) > 0) {
  }
  if (std::memchr(gKeys + gKeyHead, kCtrlC, gKeyTail - gKeyHead) != nullptr) Break();
}

void Break(bool shown) {
  WriteTerminal(gOut, gOutLen);
  if (shown) {
    WriteTerminal("\r\n", 2);
  } else {
    WriteTerminal("^C\r\n", 4);
  }
  LeaveRaw();
  _exit(255);
}

ssize_t ReadTypedText(uint8_t* buffer, size_t size, Where at) {
  FlushScreen(at);
  TypedText typed = ReadTypedLines(buffer, size);
  gLineColumns = 0;
  if (typed.Break) Break(typed.BreakShown);
  errno = typed.Error;
  return typed.Got;
}

void EndProgram(int code) {
  FlushScreen(Where::current());
  LeaveRaw();
  _exit(code);
}

void RunError(int number, Where at) {
  if (!gFailing) {
    gFailing = true;
    if (gOutLen > 0) WriteTerminal(gOut, gOutLen);
    gOutLen = 0;
  }
  LeaveRaw();
  char report[64];
  int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", number,
                        ModuleNumber(at.file_name()) & 0xffff, at.line() & 0xffff);
  if (n > 0) WriteAll(STDOUT_FILENO, report, static_cast<size_t>(n));
  _exit(number);
}
