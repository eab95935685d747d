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
// output and lines end in LF alone, or in CR LF once gFilteredCrLf is set.
extern bool gFiltering;
inline bool Filtering() { return gFiltering; }
extern bool gFilteredCrLf;
// All of data to standard output. A closed pipe ends the program quietly,
// any other failure with one line on standard error and exit code 1.
void SendFiltered(const char* data, size_t size);
// A run-time error of a filter: a line that says it plainly, then report,
// both on standard error; the exit code is number.
[[noreturn]] void FailFiltered(RunErrorNumber number, int cause, std::string_view report);

// The screen buffer being filled and its bytes; the line being written:
// its columns, where the rest of it begins in gOut, and how many of its
// bytes a flush has sent. Inline below, as a filter writes a line a word.
constexpr size_t kScreenBuffer = 64 * 1024;
extern char* gOut;
extern size_t gOutLen;
extern uint64_t gLineColumns;
extern size_t gLineStart;
extern size_t gLineSentLength;

// Appends to the screen buffer; a full buffer is sent first.
void PutScreen(const char* data, size_t size, Where at);
// Where size bytes can be put at the end of the screen buffer, nil when it
// has less room left; ScreenTaken tells how many were put there.
inline char* ScreenRoom(size_t size) { return size <= kScreenBuffer - gOutLen ? gOut + gOutLen : nullptr; }
inline void ScreenTaken(size_t size) { gOutLen += size; }
// Text written since the cursor last stood at the start of a line: its
// columns, and its last bytes (enough for a prompt's row to be drawn again).
// AddToLine counts columns just put on the screen.
inline uint64_t LineColumns() { return gLineColumns; }
std::string_view LineSoFar();
inline void AddToLine(size_t columns) { gLineColumns += columns; }
inline void AtLineStart() {
  gLineColumns = 0;
  gLineStart = gOutLen;
  gLineSentLength = 0;
}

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
