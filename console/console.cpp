// The core of the console: the screen buffer and its flush, the reading of
// keys into their queue, Ctrl-Break, the waits for data, and the run-time
// error, which need each other.
#include "console/console.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "console/core.h"
#include "console/key_queue.h"
#include "console/keys.h"
#include "console/report.h"
#include "console/terminal.h"
#include "console/type_ahead.h"
#include "console/writer.h"

namespace {

constexpr int kEscWaitMs = 50;
// A burst of keys beyond the queue is read in pieces of this many.
constexpr size_t kSpillSize = 4096;
constexpr int kMostReadsPerCheck = 64;

bool gFailing = false;

// Two screen buffers: while a long listing fills one, the writer sends the
// other, full.
char gScreens[2][kScreenBuffer];
char gLineSent[320];  // the last bytes of the line that a flush has sent

KeyQueue gKeys;

// Whatever reaches the terminal next comes after what the writer has: it is
// waited for, or with most only until that many buffers are left to it. Its
// failed write is error 160 where its bytes were written, the output behind
// them never sent, as when the write was the caller's.
void SettleWriter(size_t most = 0) {
  Where failedAt;
  if (!WaitForWriter(failedAt, most)) {
    gOutLen = 0;
    RunError(kWriteFault, failedAt);
  }
}

// Moves what the terminal has sent into the key queue. Waits up to
// timeoutMs (-1: for ever); returns the bytes that came. Keys beyond a full
// queue are dropped with the terminal's bell, as a full keyboard buffer did;
// a Ctrl-C among them is Ctrl-Break all the same.
size_t FillKeys(int timeoutMs, Where at) {
  CompactKeys(gKeys);
  if (!HasKeyboard()) RunError(kDeviceError, at);
  static uint8_t spill[kSpillSize];
  bool full = gKeys.Tail == sizeof gKeys.Bytes;
  ssize_t n = full ? ReadTerminal(spill, sizeof spill, timeoutMs)
                   : ReadTerminal(gKeys.Bytes + gKeys.Tail, sizeof gKeys.Bytes - gKeys.Tail, timeoutMs);
  if (n < 0) RunError(kReadFault, at);  // the terminal is gone
  if (full && n > 0) {
    if (std::memchr(spill, kKeyCtrlC, static_cast<size_t>(n)) != nullptr) Break();
    DropCutKey(gKeys);
    SettleWriter();
    WriteTerminal("\a", 1);
  } else {
    gKeys.Tail += static_cast<size_t>(n);
  }
  return static_cast<size_t>(n);
}

bool TakeKey(Key& key, bool untilEvent, Where at) {
  for (;;) {
    if (untilEvent && TerminalEventPending()) return false;
    size_t used = TakeQueuedKey(gKeys, false, key);
    // A lone Esc is told from the start of a sequence by a pause; the rest
    // of a character cut by a slow link or a paste comes however late.
    bool escBegun = used == 0 && gKeys.Tail > gKeys.Head && gKeys.Bytes[gKeys.Head] == kKeyEsc;
    if (escBegun && FillKeys(kEscWaitMs, at) == 0) used = TakeQueuedKey(gKeys, true, key);
    if (used > 0) {
      if (key.Kind == kKeyControl && key.Code == kKeyCtrlC) Break();
      // A continue after it is a terminal event, which a line waits for.
      if (key.Kind == kKeyControl && key.Code == kKeyCtrlZ && SuspendJob()) continue;
      return true;
    }
    if (!escBegun && !(untilEvent && TerminalEventPending())) FillKeys(-1, at);
  }
}

}  // namespace

char* gOut = gScreens[0];
size_t gOutLen = 0;
uint64_t gLineColumns = 0;
size_t gLineStart = 0;
size_t gLineSentLength = 0;

// The line's bytes that a flush sends are kept, so that a prompt's row can
// be drawn again; those still in the buffer are read from there.
void KeepLineSent() {
  std::string_view sent = LineSoFar();
  std::memcpy(gLineSent, sent.data(), sent.size());
  gLineSentLength = sent.size();
  gLineStart = 0;
}

// A full buffer goes to the writer, and the other one is filled once the
// writer is done with it, while the writer goes on to this one; without a
// writer, and in a filter, it is sent as FlushScreen sends it.
void SendFullBuffer(Where at) {
  if (Filtering() || !HandToWriter(gOut, gOutLen, at)) {
    FlushScreen(at);
    return;
  }
  KeepLineSent();  // the writer only reads the buffer too
  gOut = gOut == gScreens[0] ? gScreens[1] : gScreens[0];
  gOutLen = 0;
  SettleWriter(1);
  CheckBreak(at);
}

void PutScreen(const char* data, size_t size, Where at) {
  while (size > kScreenBuffer - gOutLen) {
    size_t room = kScreenBuffer - gOutLen;
    std::memcpy(gOut + gOutLen, data, room);
    gOutLen += room;
    data += room;
    size -= room;
    SendFullBuffer(at);
  }
  if (size == 0) return;  // data may then be null
  std::memcpy(gOut + gOutLen, data, size);
  gOutLen += size;
}

std::string_view LineSoFar() {
  static char line[sizeof gLineSent];
  std::string_view unsent(gOut + gLineStart, gOutLen - gLineStart);
  if (unsent.size() > sizeof line) unsent.remove_prefix(unsent.size() - sizeof line);
  size_t sent = std::min(gLineSentLength, sizeof line - unsent.size());
  std::memcpy(line, gLineSent + gLineSentLength - sent, sent);
  std::memcpy(line + sent, unsent.data(), unsent.size());
  return {line, sent + unsent.size()};
}

void FlushScreen(Where at) {
  KeepLineSent();
  if (Filtering()) {
    SendFiltered(gOut, gOutLen);
    gOutLen = 0;
    return;
  }
  SettleWriter();
  if (gOutLen > 0 && !WriteTerminal(gOut, gOutLen)) {
    gOutLen = 0;
    RunError(kWriteFault, at);
  }
  gOutLen = 0;
  CheckBreak(at);
}

Key NextKey(Where at) {
  Key key;
  TakeKey(key, false, at);
  return key;
}

bool NextKeyOrEvent(Key& key, Where at) { return TakeKey(key, true, at); }

void CheckBreak(Where at) {
  if (!HasKeyboard()) return;
  for (int reads = 0; reads < kMostReadsPerCheck && FillKeys(0, at) > 0; ++reads) {
  }
  if (KeyQueued(gKeys, kKeyCtrlC)) Break();
}

void Break(bool shown) {
  SettleWriter();
  WriteTerminal(gOut, gOutLen);
  if (shown) {
    WriteTerminal("\r\n", 2);
  } else {
    WriteTerminal("^C\r\n", 4);
  }
  LeaveRaw();
  _exit(255);
}

void AwaitData(int fd, Where at) {
  for (;;) {
    unsigned ready = AwaitReadable(fd);
    if (ready & kKeysReady) CheckBreak(at);
    if (ready & kFileReady) return;
  }
}

ssize_t ReadTypedText(int fd, uint8_t* buffer, size_t size, Where at) {
  FlushScreen(at);  // takes in the keys typed ahead as well
  if (gKeys.Tail > gKeys.Head) {
    static char echo[kKeyQueueSize * kTypeAheadEchoPerKey + 2];
    TypeAhead taken = TakeTypeAhead(gKeys.Bytes + gKeys.Head, gKeys.Tail - gKeys.Head, OwnMode(), buffer, size, echo);
    gKeys.Head += taken.Used;
    if (!WriteTerminal(echo, taken.EchoLength)) RunError(kWriteFault, at);
    AtLineStart();
    if (taken.Got > 0 || taken.Ended) return static_cast<ssize_t>(taken.Got);
  }
  TypedText typed = ReadTypedLines(fd, buffer, size);
  AtLineStart();
  if (typed.Break) Break(typed.BreakShown);
  errno = typed.Error;
  return typed.Got;
}

void EndProgram(int code) {
  FlushScreen(Where::current());
  LeaveRaw();
  _exit(code);
}

void RunError(RunErrorNumber number, Where at, int cause) {
  // A counting thread and the main thread may fail at once: the first makes
  // the one report, the other waits for it to end the program.
  static std::atomic<pid_t> reporter{0};
  pid_t self = gettid(), none = 0;
  if (!reporter.compare_exchange_strong(none, self) && none != self) {
    for (;;) pause();
  }
  if (!gFailing) SettleWriter();
  bool first = !gFailing;
  gFailing = true;
  Report report = MakeReport(number, at, Filtering());
  if (Filtering()) {
    if (first) SendFiltered(gOut, gOutLen);
    gOutLen = 0;
    FailFiltered(number, cause, std::string_view(report.Text, report.Length));
  }
  if (first && gOutLen > 0) WriteTerminal(gOut, gOutLen);
  gOutLen = 0;
  LeaveRaw();
  WriteAll(STDOUT_FILENO, report.Text, report.Length);
  _exit(number);
}

void InitConsole() { OpenTerminal(); }

void BindConsole(int fd) { BindTerminal(fd); }
