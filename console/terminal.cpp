#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "console/console.h"

namespace {

int gTty = -1;
bool gKeyboard = false;  // keys can be read from gTty
struct termios gSaved;   // the terminal's own mode, as the program found it
volatile sig_atomic_t gRawOn = 0;
volatile sig_atomic_t gTypingText = 0;  // the terminal is in its own mode for typed text
volatile sig_atomic_t gBreakTyped = 0;

// The one place the raw mode is entered: at the start, after a stop, after
// typed text.
void EnterRaw() {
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
  // Raised first, so that a signal in between still restores the mode.
  gRawOn = 1;
  // TCSANOW: keys typed ahead stay in the queue.
  if (tcsetattr(gTty, TCSANOW, &raw) != 0) gRawOn = 0;
}

void OnSignal(int sig, siginfo_t* info, void*) {
  if (sig == SIGINT && gTypingText && info != nullptr && info->si_code == SI_KERNEL) {
    gBreakTyped = 1;  // Ctrl-C typed with the text: Ctrl-Break, once the read returns
    return;
  }
  LeaveRaw();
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
  LeaveRaw();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  Catch(SIGTSTP, OnStop);
  if (wasRaw) EnterRaw();
  errno = saved;
}

void InstallSignals() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) Catch(sig, OnSignal);
  Catch(SIGTSTP, OnStop);
  // A closed pipe on standard output must not hide the exit code.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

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

bool HasKeyboard() { return gKeyboard; }

bool IsOurTerminal(int fd) {
  if (!isatty(fd) || !gKeyboard) return false;
  // /dev/tty names no device of its own: the session tells whether fd is it.
  if (tcgetsid(fd) >= 0 && tcgetsid(fd) == tcgetsid(gTty)) return true;
  struct stat a, b;
  return fstat(fd, &a) == 0 && fstat(gTty, &b) == 0 && a.st_rdev == b.st_rdev;
}

// The one place the terminal's own mode is given back.
void LeaveRaw() {
  if (gRawOn) tcsetattr(gTty, TCSANOW, &gSaved);
  gRawOn = 0;
}

int TerminalColumns() {
  struct winsize ws;
  if (ioctl(gTty, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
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

bool WriteTerminal(const char* data, size_t size) { return WriteAll(gTty, data, size); }

ssize_t ReadTerminal(uint8_t* into, size_t room, int timeoutMs) {
  struct pollfd p = {gTty, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return 0;
  if (ready <= 0) return 0;
  ssize_t n = read(gTty, into, room);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0) return -1;
  return n;
}

TypedText ReadTypedLines(uint8_t* buffer, size_t size) {
  LeaveRaw();
  gTypingText = 1;
  TypedText typed{-1, 0, false, false};
  errno = EINTR;
  while (!gBreakTyped) {
    typed.Got = read(STDIN_FILENO, buffer, size);
    if (typed.Got >= 0 || errno != EINTR) break;
  }
  typed.Error = errno;
  gTypingText = 0;
  EnterRaw();
  typed.Break = gBreakTyped;
  typed.BreakShown = (gSaved.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL);
  return typed;
}
