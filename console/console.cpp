#include "console/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keys.h"
#include "console/terminal.h"
#include "console/textfile.h"

namespace {

constexpr int kEscWaitMs = 50;
constexpr uint8_t kCtrlC = 0x03;

int gTty = -1;
bool gKeyboard = false;  // keys can be read from gTty
struct termios gSaved;
volatile sig_atomic_t gRawOn = 0;
bool gFailing = false;

char gOut[64 * 1024];
size_t gOutLen = 0;
uint64_t gLineColumns = 0;  // columns written since the last line start

uint8_t gKeys[4096];
size_t gKeyHead = 0;
size_t gKeyTail = 0;
bool gHasPendingScan = false;
uint8_t gPendingScan = 0;
BoundedString gPrevious;  // the line read before, for Ctrl-D and Ctrl-F

void RestoreTerminal() {
  if (gRawOn) tcsetattr(gTty, TCSANOW, &gSaved);
  gRawOn = 0;
}

void EnterRaw() {
  struct termios raw = gSaved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Raised first, so that a signal in between still restores the mode.
  gRawOn = 1;
  // TCSANOW: keys typed ahead stay in the queue.
  if (tcsetattr(gTty, TCSANOW, &raw) != 0) gRawOn = 0;
}

volatile sig_atomic_t gTypingText = 0;  // the terminal is in its own mode for typed text
volatile sig_atomic_t gBreakTyped = 0;

void OnSignal(int sig, siginfo_t* info, void*) {
  if (sig == SIGINT && gTypingText && info != nullptr && info->si_code == SI_KERNEL) {
    gBreakTyped = 1;  // Ctrl-C typed with the text: Ctrl-Break, once the read returns
    return;
  }
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStop(int, siginfo_t*, void*);

void Catch(int sig, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // no SA_RESTART: a read in progress must see EINTR
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Stopped from outside: the shell gets its terminal back as it was, and the
// raw mode returns with the program.
void OnStop(int, siginfo_t*, void*) {
  int saved = errno;
  bool wasRaw = gRawOn;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  Catch(SIGTSTP, OnStop);
  if (wasRaw) EnterRaw();
  errno = saved;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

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

[[noreturn]] void Break(bool echoed = false) {
  WriteAll(gTty, gOut, gOutLen);
  if (echoed) {
    WriteAll(gTty, "\r\n", 2);
  } else {
    WriteAll(gTty, "^C\r\n", 4);
  }
  RestoreTerminal();
  _exit(255);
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
  if (!gKeyboard) RunError(162, at);
  struct pollfd p = {gTty, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return 0;
  if (ready <= 0) return 0;
  ssize_t n = read(gTty, gKeys + gKeyTail, sizeof gKeys - gKeyTail);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0) RunError(161, at);  // the terminal is gone
  gKeyTail += static_cast<size_t>(n);
  return static_cast<size_t>(n);
}

void InstallSignals() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) Catch(sig, OnSignal);
  Catch(SIGTSTP, OnStop);
  // A closed pipe on standard output must not hide the exit code.
  signal(SIGPIPE, SIG_IGN);
}

void Put(const char* data, size_t size, Where at) {
  while (size > 0) {
    if (gOutLen == sizeof gOut) FlushScreen(at);
    size_t room = sizeof gOut - gOutLen;
    size_t part = size < room ? size : room;
    std::memcpy(gOut + gOutLen, data, part);
    gOutLen += part;
    data += part;
    size -= part;
  }
}

int TerminalColumns() {
  struct winsize ws;
  if (ioctl(gTty, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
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

void ReadLineInto(BoundedString& line, Where at) {
  gHasPendingScan = false;
  FlushScreen(at);
  int columns = TerminalColumns();
  int start = gLineColumns == 0 ? 0 : static_cast<int>((gLineColumns - 1) % static_cast<uint64_t>(columns)) + 1;
  static LineState state;
  StartLine(state, start, columns);
  for (;;) {
    LineResult result = EditLine(state, gPrevious, NextKey(at));
    if (result == kLineBreak) Break();
    Put(state.Echo, state.EchoLength, at);
    state.EchoLength = 0;
    if (result == kLineDone) break;
    FlushScreen(at);
  }
  gLineColumns = 0;
  gPrevious = state.Text;
  line = state.Text;
}

}  // namespace

void AssignString(BoundedString& s, std::string_view value) {
  size_t n = value.size() < kMaxLength ? value.size() : kMaxLength;
  std::memcpy(s.Chars, value.data(), n);
  s.Length = static_cast<uint8_t>(n);
}

std::string_view View(const BoundedString& s) { return {s.Chars, s.Length}; }

int CompareStrings(const BoundedString& a, const BoundedString& b) {
  size_t common = a.Length < b.Length ? a.Length : b.Length;
  int c = std::memcmp(a.Chars, b.Chars, common);
  if (c != 0) return c;
  return static_cast<int>(a.Length) - static_cast<int>(b.Length);
}

void InitConsole() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) {
    static const char msg[] = "no terminal: this program needs /dev/tty for its dialogue\n";
    WriteAll(STDERR_FILENO, msg, sizeof msg - 1);
    _exit(1);
  }
  BindConsole(fd);
}

void BindConsole(int fd) {
  gTty = fd;
  gKeyboard = isatty(fd);
  InstallSignals();
  if (tcgetattr(fd, &gSaved) == 0) EnterRaw();
}

void FlushScreen(Where at) {
  if (gOutLen > 0 && !WriteAll(gTty, gOut, gOutLen)) {
    gOutLen = 0;
    RunError(160, at);
  }
  gOutLen = 0;
  CheckBreak(at);
}

void ClearScreen(Where at) {
  Put("\x1b[H\x1b[2J", 7, at);
  gLineColumns = 0;
}

void WriteString(const BoundedString& s, Where at) { WriteText(View(s), at); }

void WriteText(std::string_view text, Where at) {
  Put(text.data(), text.size(), at);
  gLineColumns += text.size();
}

void WriteChar(char c, Where at) { WriteText(std::string_view(&c, 1), at); }

void WriteBlanks(uint64_t count, Where at) {
  static const char blanks[] = "                                                                ";
  gLineColumns += count;
  while (count > 0) {
    size_t part = count < sizeof blanks - 1 ? static_cast<size_t>(count) : sizeof blanks - 1;
    Put(blanks, part, at);
    count -= part;
  }
}

void WriteCount(uint64_t n, Where at) {
  char digits[24];
  size_t i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  WriteText(std::string_view(digits + i, sizeof digits - i), at);
}

void WriteNumber(int64_t n, Where at) {
  if (n < 0) WriteChar('-', at);
  WriteCount(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n), at);
}

void EndLine(Where at) {
  Put("\r\n", 2, at);
  gLineColumns = 0;
}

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

void CheckBreak(Where at) {
  if (!gKeyboard) return;
  while (FillKeys(0, at) > 0) {
  }
  if (std::memchr(gKeys + gKeyHead, kCtrlC, gKeyTail - gKeyHead) != nullptr) Break();
}

void* AllocateBlock(size_t size, Where at) {
  void* block = std::malloc(size > 0 ? size : 1);
  if (block == nullptr) RunError(203, at);
  return block;
}

void* ResizeBlock(void* block, size_t size, Where at) {
  void* grown = std::realloc(block, size > 0 ? size : 1);
  if (grown == nullptr) RunError(203, at);
  return grown;
}

void* AllocateLargeBlock(size_t size, Where at) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size == 0) size = 1;
  size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* block = rounded >= size ? std::aligned_alloc(kHugePage, rounded) : nullptr;
  if (block == nullptr) RunError(203, at);
  madvise(block, rounded, MADV_HUGEPAGE);  // only advice: without it the block is merely slower
  return block;
}

bool IsOurTerminal(int fd) {
  if (!isatty(fd) || !gKeyboard) return false;
  // /dev/tty names no device of its own: the session tells whether fd is it.
  if (tcgetsid(fd) >= 0 && tcgetsid(fd) == tcgetsid(gTty)) return true;
  struct stat a, b;
  return fstat(fd, &a) == 0 && fstat(gTty, &b) == 0 && a.st_rdev == b.st_rdev;
}

ssize_t ReadTypedText(uint8_t* buffer, size_t size, Where at) {
  FlushScreen(at);
  RestoreTerminal();
  gTypingText = 1;
  ssize_t got = -1;
  errno = EINTR;
  while (!gBreakTyped) {
    got = read(STDIN_FILENO, buffer, size);
    if (got >= 0 || errno != EINTR) break;
  }
  int error = errno;
  gTypingText = 0;
  EnterRaw();
  gLineColumns = 0;
  if (gBreakTyped) Break((gSaved.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL));
  if (got < 0) RunError(ReadErrorNumber(error), at);
  return got;
}

void EndProgram(int code) {
  FlushScreen(Where::current());
  RestoreTerminal();
  _exit(code);
}

void RunError(int number, Where at) {
  if (!gFailing) {
    gFailing = true;
    if (gTty >= 0 && gOutLen > 0) WriteAll(gTty, gOut, gOutLen);
    gOutLen = 0;
  }
  RestoreTerminal();
  char report[64];
  int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", number,
                        ModuleNumber(at.file_name()) & 0xffff, at.line() & 0xffff);
  if (n > 0) WriteAll(STDOUT_FILENO, report, static_cast<size_t>(n));
  _exit(number);
}
