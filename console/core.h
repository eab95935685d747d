// What the console's services share of its core: the screen buffer and the
// screen line being written, the key queue, Ctrl-Break, the waits for file
// data and typed text. Not for the programs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/basics.h"
#include "console/keys.h"
#include "console/run_errors.h"

// A run as a filter (StartFilter): the screen's output goes to standard
// output and lines end in LF alone.
extern bool gFiltering;
inline bool Filtering() { return gFiltering; }
// All of data to standard output. A closed pipe ends the program quietly,
// any other failure with one line on standard error and exit code 1.
void SendFiltered(const char* data, size_t size);
// A run-time error of a filter: a line that says it plainly, then report,
// both on standard error; the exit code is number.
[[noreturn]] void FailFiltered(RunErrorNumber number, int cause, std::string_view report);

// Appends to the screen buffer; a full buffer is sent first.
void PutScreen(const char* data, size_t size, Where at);
// Where size bytes can be put at the end of the screen buffer, nil when it
// has less room left; ScreenTaken tells how many were put there.
char* ScreenRoom(size_t size);
void ScreenTaken(size_t size);
// Text written since the cursor last stood at the start of a line: its
// columns, and its last bytes (enough for a prompt's row to be drawn again).
// AddToLine counts columns just put on the screen.
uint64_t LineColumns();
std::string_view LineSoFar();
void AddToLine(size_t columns);
void AtLineStart();

// The next key, waiting for it; Ctrl-C ends the program as Ctrl-Break.
Key NextKey(Where at);
// The same, but false, with no key taken, as soon as the terminal has been
// resized or the program continued (TerminalEventPending).
bool NextKeyOrEvent(Key& key, Where at);
// Ctrl-Break: the screen output so far, ^C unless the terminal showed it
// already, CR LF, exit code 255.
[[noreturn]] void Break(bool shown = false);

// Waits until fd has data, its end or an error to read; keys typed
// meanwhile are queued, and Ctrl-C among them is Ctrl-Break at once.
void AwaitData(int fd, Where at);
// Typed lines from our terminal (fd reads it) in its own editing mode, up to
// Ctrl-D; the keys queued before come first. -1 and errno when the read fails.
ssize_t ReadTypedText(int fd, uint8_t* buffer, size_t size, Where at);
