// Console, memory and run-time error services shared by both programs.
//
// Dialogue goes to the controlling terminal (/dev/tty), never to standard
// input or output. A service that fails does not return: it ends the program
// with the run-time error report, whose number is the exit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/basics.h"
#include "console/bounded_string.h"
#include "console/run_errors.h"

// Opens /dev/tty in raw mode and arranges for its mode to come back on every
// way out. Without a terminal it says so on standard error and exits 1.
void InitConsole();
// For a name given on the command line while standard output is no
// terminal: the run is a filter. No terminal is touched, the screen's
// output goes to standard output with LF line ends, a closed pipe ends the
// program quietly, and a failure is told on standard error. False, with
// nothing changed, when standard output is a terminal. program names the
// messages; name is the given one.
bool StartFilter(const char* program, std::string_view name);
// A filter's lines end in CR LF from here on, as a CSV table's do (RFC 4180).
void EndFilteredLinesInCrLf();
// Binds the console to an open descriptor instead (a terminal, a pipe or a
// file), for tests; a terminal is put in raw mode as InitConsole does.
void BindConsole(int fd);
// Sends the buffered screen output; Ctrl-Break typed ahead ends the program.
void FlushScreen(Where at = Where::current());

void ClearScreen(Where at = Where::current());
void WriteString(const BoundedString& s, Where at = Where::current());
void WriteText(std::string_view text, Where at = Where::current());
void WriteBlanks(uint64_t count, Where at = Where::current());
void WriteCount(uint64_t n, Where at = Where::current());
void EndLine(Where at = Where::current());
// A whole line as WriteBlanks, WriteText, WriteText, WriteCount and EndLine
// write it, put into the screen buffer at once where it has room.
void WriteCountedLine(uint64_t blanks, std::string_view text, std::string_view between, uint64_t count,
                      Where at = Where::current());
// The same line put together at out, which has the room CountedLineRoom
// tells; returns its end. Any thread may put lines together.
size_t CountedLineRoom(uint64_t blanks, std::string_view text, std::string_view between);
char* PutCountedLine(char* out, uint64_t blanks, std::string_view text, std::string_view between, uint64_t count);
// A word and the line end, as WriteString and EndLine write them, put into
// the screen buffer at once where it has room.
void WriteWordLine(const BoundedString& word, Where at = Where::current());
// Whole lines put together beforehand, written as their pieces would be.
void WriteLines(std::string_view lines, Where at = Where::current());

// Line input with echo and the editing keys; at most 126 characters. It
// reads a file name: Tab completes it, and a name given on the command line
// is taken first, as if typed; one longer than a typed line is shown whole.
void ReadLine(PathName& name, Where at = Where::current());
// A line read and thrown away: only Enter ends it.
void WaitForEnter(Where at = Where::current());
// One key, no echo. A cursor or function key gives 0, then its scan code at
// the next call.
int WaitForKey(Where at = Where::current());

// A block from the heap; run-time error 203 when there is none.
void* AllocateBlock(size_t size, Where at = Where::current());
void* ResizeBlock(void* block, size_t size, Where at = Where::current());
// The same, its bytes zeros.
void* AllocateZeroedBlock(size_t size, Where at = Where::current());

// Ctrl-Break seen in the type-ahead ends the program with exit code 255.
void CheckBreak(Where at = Where::current());

[[noreturn]] void EndProgram(int code);
// cause: the errno behind the error, for the message of a filter.
[[noreturn]] void RunError(RunErrorNumber number, Where at = Where::current(), int cause = 0);
