// The terminal the dialogue runs on, the bottom of the console: /dev/tty
// (opened by OpenTerminal, or bound by BindTerminal), its raw mode, the
// signals that must give it back its own mode, stop and continue, its width,
// and plain reads and writes. It calls nothing above it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

// Opens /dev/tty and binds it; without a terminal it says so on standard
// error and exits 1.
void OpenTerminal();
// Takes fd (a terminal, a pipe or a file) as the terminal: a terminal is put
// in raw mode, and the signals give it back its own mode.
void BindTerminal(int fd);
// True when keys can be read: the console is bound to a terminal.
bool HasKeyboard();
// Ctrl-Z typed: stops the program's job as the terminal's own mode would,
// when a shell can continue it; false when none can (SIGTSTP ignored at the
// start, an orphaned process group), and the key is then a key as before.
bool SuspendJob();
// True when fd is the terminal the dialogue runs on.
bool IsOurTerminal(int fd);
// True when fd reads the pipe that wakes the console's waits.
bool IsConsolePipe(int fd);
// Gives the terminal its own mode back; every way out calls it.
void LeaveRaw();
// The terminal's own mode, as the program found it.
const struct termios& OwnMode();
// The terminal's width in columns; 80 when it does not say.
int TerminalColumns();

// What happened to the terminal while the program waited: it was resized,
// or the program was continued after a stop in which someone else had the
// terminal (raw mode is back already).
enum TerminalEvent : unsigned { kNoEvent = 0, kResized = 1, kContinued = 2 };
bool TerminalEventPending();
// The events since the last call, and forgets them.
unsigned TakeTerminalEvents();

// All of data to fd, across interruptions, waiting whenever fd cannot take
// more yet (a non-blocking fd as well); false and errno when a write fails.
bool WriteAll(int fd, const char* data, size_t size);
bool WriteTerminal(const char* data, size_t size);
// What the terminal has sent, up to room bytes, waiting up to timeoutMs
// (-1: for ever): 0 when nothing came or a signal came first, -1 when the
// terminal is gone.
ssize_t ReadTerminal(uint8_t* into, size_t room, int timeoutMs);

enum Readiness : unsigned { kFileReady = 1, kKeysReady = 2 };
// Waits until fd can be read (data, its end or its error), the terminal has
// sent something, or a signal came (0).
unsigned AwaitReadable(int fd);

struct TypedText {
  ssize_t Got;  // bytes, or -1 and Error
  int Error;
  bool Break;       // Ctrl-C was typed
  bool BreakShown;  // and the terminal's own mode showed it as ^C
};
// Lines typed on our terminal in its own editing mode, read from fd (which
// reads our terminal) up to Ctrl-D; raw mode comes back afterwards.
TypedText ReadTypedLines(int fd, uint8_t* buffer, size_t size);
