// Text files read over a 64 KiB buffer, which is public so that the word
// reader can walk it directly. A text also carries the code its bytes are in,
// which the word reader decides once and keeps here, and what the word reader
// keeps between its calls. A UTF-16 text stands in the buffer
// made into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/basics.h"
#include "console/bounded_string.h"
#include "console/run_errors.h"
#include "console/utf16.h"

constexpr uint8_t kEndByte = 26;
constexpr size_t kTextBufferSize = 64 * 1024;

// The code of the bytes in the buffer. Undecided until the first byte from
// 80 hex up is met; a text of bytes below 80 hex reads the same in every
// code. Windows-1252 serves ISO-8859-1 too: their letters are the same.
// Mac Roman is only given, never chosen: its letters sit where those of the
// other two codes do.
enum class TextCode : uint8_t { Undecided, CodePage850, Utf8, Windows1252, MacRoman };

// The code a text is read in: chosen from the text, or given by the user.
enum class Encoding : uint8_t { Chosen, CodePage850, Utf8, Windows1252, MacRoman, Utf16, Utf16Little, Utf16Big };

// Room for what the word reader keeps between its calls; only it reads it.
constexpr size_t kReaderStateBytes = 192;

struct TextInput {
  int Fd;
  bool Open;
  bool Ended;         // the system has no more data
  bool FromTerminal;  // standard input is our terminal: typed lines
  bool Socket;        // read with MSG_DONTWAIT
  // A piece of a regular file (OpenTextPiece): where the next read begins
  // and the bytes left; OffConsole when it may call on no other service.
  bool Piece;
  bool OffConsole;
  bool Failed;  // a read of the piece failed: it ended there
  uint64_t PieceAt;
  uint64_t PieceLeft;
  TextCode Code;
  size_t Pos;
  size_t Len;
  uint64_t Taken;  // bytes of the text before the buffer's first
  // Counts the changes of the buffer's contents, from 1 when a text opens:
  // what the word reader found out about the bytes holds while it stays.
  uint64_t Refills;
  alignas(64) std::byte ReaderState[kReaderStateBytes];
  uint8_t Buffer[kTextBufferSize];
  Utf16Units Units;  // the bytes of a UTF-16 text not yet made into UTF-8
};

// The code every text opened from now on is read in.
void ReadTextsAs(Encoding encoding);

// Read-only under the whole name, a leading ~ expanded; an empty name reads
// standard input.
void OpenText(TextInput& f, std::string_view name, Where at = Where::current());
void OpenText(TextInput& f, const BoundedString& name, Where at = Where::current());
void CloseText(TextInput& f, Where at = Where::current());
// The size bytes from offset from of the regular file open at fd, read as a
// text of its own whose code is code (UTF-16 units made into UTF-8 when
// order is Little or Big), leaving fd's own offset alone. Off the console,
// the piece touches no other service (the screen, the keyboard, the report), so that
// a thread of its own can read it; a read that fails then ends it with
// Failed set instead of a run-time error. A piece is read kPieceReadBytes at
// a time, so that a thread's input takes no more memory than that.
constexpr size_t kPieceReadBytes = 16 * 1024;
void OpenTextPiece(TextInput& f, int fd, uint64_t from, uint64_t size, TextCode code, bool offConsole,
                   UnitOrder order = UnitOrder::None);
// The file of f, which OpenText opened and OpenTextPiece may have read a piece
// of since, read on from byte at as OpenText reads it, f's code kept.
void ResumeTextAt(TextInput& f, uint64_t at);

// The bytes of an open regular file from where the reading stands to its
// end as the file is now; 0 for a pipe, a device or typed text.
uint64_t KnownLength(const TextInput& f);

// Refills an exhausted buffer; false when the data has ended.
bool FillText(TextInput& f, Where at = Where::current());

// Makes n bytes from the position stand in the buffer, moving what is left
// to its start and reading behind it when they do not; fewer only at the end
// of the data. A pipe or typed lines are waited for only until the n bytes
// have come. Returns how many stand there, at most n, which is at most half
// the buffer.
size_t LookAhead(TextInput& f, size_t n, Where at = Where::current());
// As LookAhead, but typed text is not waited for: only the rest of the line
// being read, as far as it stands in the buffer, is there.
size_t LookAheadInLine(TextInput& f, size_t n, Where at = Where::current());

// Reads the text on from the position as UTF-16 units in the given order,
// made into UTF-8; its code is then UTF-8. A part cannot be: its units would
// be cut where it ends; it fails instead, and reads no further.
void ReadAsUtf16(TextInput& f, UnitOrder order, Where at = Where::current());

// The run-time error number for a failed open (errno) of path.
RunErrorNumber OpenErrorNumber(int error, const char* path);
// The run-time error number for a failed read (errno).
RunErrorNumber ReadErrorNumber(int error);
