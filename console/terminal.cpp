#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/messages.h"

namespace {

// The mode the program wants the terminal in; a continue puts it back.
enum Mode : int { kOwnMode, kRawMode, kTypingMode };

int gTty = -1;
bool gKeyboard = false;  // keys can be read from gTty
struct termios gSaved;   // the terminal's own mode, as the program found it
volatile sig_atomic_t gMode = kOwnMode;
volatile sig_atomic_t gBreakTyped = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
struct termios gRaw;             // the raw mode as last set
bool gInterruptIgnored = false;  // SIGINT was ignored when the program started
bool gStopIgnored = false;       // and SIGTSTP
int gWake[2] = {-1, -1};         // a byte per signal, so that a wait in poll ends

void ApplyRaw() {
  struct termios raw = gSaved;
  raw.c_iflag &= ~BRKINT;  // a break on the line is no SIGINT and flushes no key
  raw.c_iflag &= ~ICRNL;   // Enter comes as CR, the key that ends a line
  raw.c_iflag &= ~INLCR;   // and Ctrl-J as LF, which does not
  raw.c_iflag &= ~IGNCR;   // CR is kept, not dropped
  raw.c_iflag &= ~INPCK;   // no parity check of the bytes typed
  raw.c_iflag &= ~ISTRIP;  // all eight bits: UTF-8 keys
  raw.c_iflag &= ~IXON;    // Ctrl-S erases a character, Ctrl-Q is a key: no flow control
  raw.c_oflag &= ~OPOST;   // output as written: the screen services send CR LF themselves
  raw.c_cflag |= CS8;      // eight-bit characters
  raw.c_lflag &= ~ECHO;    // the line editor echoes what it takes, a key wait nothing
  raw.c_lflag &= ~ICANON;  // every key at once, not after a line; erasing is the editor's
  raw.c_lflag &= ~IEXTEN;  // Ctrl-V and the other extended controls are keys like the rest
  raw.c_lflag &= ~ISIG;    // Ctrl-C is Ctrl-Break, seen in the keys; Ctrl-Z and Ctrl-\ are keys
  raw.c_cc[VMIN] = 1;      // a read returns as soon as one byte has come,
  raw.c_cc[VTIME] = 0;     // with no timer: poll does the waiting
  // TCSANOW: keys typed ahead stay in the queue.
  if (tcsetattr(gTty, TCSANOW, &raw) != 0 && gMode == kRawMode) gMode = kOwnMode;
  tcgetattr(gTty, &gRaw);
}

// The one place the raw mode is entered: at the start and after typed text;
// a continue applies it again.
void EnterRaw() {
  // Raised first, so that a signal in between still restores the mode.
  gMode = kRawMode;
  ApplyRaw();
}

void Wake() {
  if (gWake[1] >= 0) {
    ssize_t ignored = write(gWake[1], "", 1);  // a full pipe wakes the wait as well
    (void)ignored;
  }
}

void OnSignal(int sig, siginfo_t* info, void*) {
  bool typed = info != nullptr && info->si_code == SI_KERNEL;
  if (sig == SIGINT && gMode == kTypingMode && typed) {
    gBreakTyped = 1;  // Ctrl-C typed with the text: Ctrl-Break, once the read returns
    return;
  }
  if (sig == SIGINT && gInterruptIgnored) return;  // caught only for the typed Ctrl-C
  LeaveRaw();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Catch(int sig, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // no SA_RESTART: a read in progress must see EINTR
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Stopped from outside: the shell gets its terminal back as it was while the
// program is stopped; OnContinue brings the program's mode back.
void OnStop(int, siginfo_t*, void*) {
  int saved = errno;
  if (gMode != kOwnMode) tcsetattr(gTty, TCSANOW, &gSaved);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  Catch(SIGTSTP, OnStop);
  errno = saved;
}

// Whether the terminal is still in the raw mode set last: no one else has
// had it since (a shell that takes it back sets its own mode).
bool StillRaw() {
  struct termios now;
  return tcgetattr(gTty, &now) == 0 && now.c_iflag == gRaw.c_iflag && now.c_oflag == gRaw.c_oflag &&
         now.c_cflag == gRaw.c_cflag && now.c_lflag == gRaw.c_lflag && now.c_cc[VMIN] == gRaw.c_cc[VMIN] &&
         now.c_cc[VTIME] == gRaw.c_cc[VTIME];
}

// Whatever stopped the program (a SIGSTOP cannot be caught), the shell has
// had the terminal in between and set its own mode; a continue that finds
// the raw mode still set had no stop, or none that a shell saw, and leaves
// the screen as it was.
void OnContinue(int, siginfo_t*, void*) {
  int saved = errno;
  bool taken = gMode != kRawMode || !StillRaw();
  if (gMode == kRawMode && taken) ApplyRaw();
  if (gMode == kTypingMode) tcsetattr(gTty, TCSANOW, &gSaved);
  if (taken) {
    gContinued = 1;
    Wake();
  }
  errno = saved;
}

void OnResize(int, siginfo_t*, void*) {
  int saved = errno;
  gResized = 1;
  Wake();
  errno = saved;
}

bool IgnoredAtStart(int sig) {
  struct sigaction old;
  return sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

void InstallSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A signal ignored by whoever started the program (nohup, trap "") stays
  // ignored. SIGINT keeps a handler, for Ctrl-C typed with the text.
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    if (!IgnoredAtStart(sig)) Catch(sig, OnSignal);
  }
  gInterruptIgnored = IgnoredAtStart(SIGINT);
  Catch(SIGINT, OnSignal);
  gStopIgnored = IgnoredAtStart(SIGTSTP);
  if (!gStopIgnored) Catch(SIGTSTP, OnStop);
  Catch(SIGCONT, OnContinue);
  Catch(SIGWINCH, OnResize);
  if (pipe2(gWake, O_NONBLOCK | O_CLOEXEC) != 0) gWake[0] = gWake[1] = -1;
  // A closed pipe on standard output must not hide the exit code.
  signal(SIGPIPE, SIG_IGN);
}

// The parent of pid, from /proc for any process but this one.
pid_t ParentOf(pid_t pid) {
  if (pid == getpid()) return getppid();
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[512];
  ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return -1;
  stat[n] = '\0';
  const char* end = std::strrchr(stat, ')');  // the name may hold anything
  int parent = -1;
  if (end == nullptr || std::sscanf(end + 1, " %*c %d", &parent) != 1) return -1;
  return parent;
}

// No shell can continue an orphaned process group: none of its members has
// a parent in another group of the same session. The line of this
// process's parents tells it.
bool OrphanedGroup() {
  pid_t group = getpgrp();
  pid_t session = getsid(0);
  pid_t pid = getpid();
  for (int up = 0; up < 64; ++up) {
    pid_t parent = ParentOf(pid);
    if (parent <= 0 || getsid(parent) != session) return true;
    if (getpgid(parent) != group) return false;
    pid = parent;
  }
  return true;
}

void DrainWake() {
  char bytes[64];
  while (gWake[0] >= 0 && read(gWake[0], bytes, sizeof bytes) > 0) {
  }
}

// poll over fds; a signal is a wait that ends with nothing ready.
bool Await(struct pollfd* fds, nfds_t count, int timeoutMs) {
  int ready = poll(fds, count, timeoutMs);
  if (ready > 0 && (fds[count - 1].revents & POLLIN)) DrainWake();
  return ready > 0;
}

}  // namespace

void OpenTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) {
    char line[512];
    int length =
        std::snprintf(line, sizeof line, Translated("%s: no terminal: this program needs /dev/tty for its dialogue\n"),
                      ProgramName());
    if (length > 0) WriteAll(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
    _exit(1);
  }
  BindTerminal(fd);
}

void BindTerminal(int fd) {
  gTty = fd;
  // Keys are read only once poll has seen them, and never wait in the read:
  // another reader of the terminal may have taken them in between.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  gKeyboard = isatty(fd);
  InstallSignals();
  if (tcgetattr(fd, &gSaved) == 0) EnterRaw();
}

bool HasKeyboard() { return gKeyboard; }

bool IsConsolePipe(int fd) {
  struct stat a, b;
  return gWake[0] >= 0 && fstat(fd, &a) == 0 && fstat(gWake[0], &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool SuspendJob() {
  if (gStopIgnored || !gKeyboard || OrphanedGroup()) return false;
  // What the terminal's own mode shows for the key.
  if ((gSaved.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL)) WriteTerminal("^Z", 2);
  // The whole job stops, as the terminal stops it; OnStop gives the
  // terminal back and OnContinue takes it again.
  kill(0, SIGTSTP);
  return true;
}

bool IsOurTerminal(int fd) {
  if (!isatty(fd) || !gKeyboard) return false;
  // /dev/tty names no device of its own: the session tells whether fd is it.
  if (tcgetsid(fd) >= 0 && tcgetsid(fd) == tcgetsid(gTty)) return true;
  struct stat a, b;
  return fstat(fd, &a) == 0 && fstat(gTty, &b) == 0 && a.st_rdev == b.st_rdev;
}

// The one place the terminal's own mode is given back.
void LeaveRaw() {
  if (gMode != kOwnMode) tcsetattr(gTty, TCSANOW, &gSaved);
  gMode = kOwnMode;
}

const struct termios& OwnMode() { return gSaved; }

int TerminalColumns() {
  struct winsize ws;
  if (ioctl(gTty, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

bool TerminalEventPending() { return gResized || gContinued; }

unsigned TakeTerminalEvents() {
  unsigned events = kNoEvent;
  if (gResized) {
    gResized = 0;
    events |= kResized;
  }
  if (gContinued) {
    gContinued = 0;
    events |= kContinued;
  }
  return events;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteTerminal(const char* data, size_t size) { return WriteAll(gTty, data, size); }

ssize_t ReadTerminal(uint8_t* into, size_t room, int timeoutMs) {
  struct pollfd p[2] = {{gTty, POLLIN, 0}, {gWake[0], POLLIN, 0}};
  if (!Await(p, 2, timeoutMs) || p[0].revents == 0) return 0;
  ssize_t n = read(gTty, into, room);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0) return -1;
  return n;
}

unsigned AwaitReadable(int fd) {
  struct pollfd p[3] = {{fd, POLLIN, 0}, {gKeyboard ? gTty : -1, POLLIN, 0}, {gWake[0], POLLIN, 0}};
  if (!Await(p, 3, -1)) return 0;
  return (p[0].revents != 0 ? kFileReady : 0u) | (p[1].revents != 0 ? kKeysReady : 0u);
}

TypedText ReadTypedLines(int fd, uint8_t* buffer, size_t size) {
  gMode = kTypingMode;
  tcsetattr(gTty, TCSANOW, &gSaved);
  TypedText typed{-1, 0, false, false};
  errno = EINTR;
  while (!gBreakTyped) {
    typed.Got = read(fd, buffer, size);
    if (typed.Got >= 0 || errno != EINTR) break;
  }
  typed.Error = errno;
  EnterRaw();
  typed.Break = gBreakTyped;
  typed.BreakShown = (gSaved.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL);
  return typed;
}
