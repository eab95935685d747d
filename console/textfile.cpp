#include "console/textfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/console.h"
#include "console/core.h"
#include "console/home.h"
#include "console/terminal.h"

namespace {

// A text opened anew: nothing the reader kept holds, whatever the memory held.
void ForgetReaderState(TextInput& f) {
  f.Refills = 1;
  std::memset(f.ReaderState, 0, sizeof f.ReaderState);
}

Encoding gEncoding = Encoding::Chosen;

// The buffer's bytes straight from the system, not made from UTF-16.
void NoUnits(Utf16Units& u) {
  u.Order = UnitOrder::None;
  u.Pos = u.Len = 0;
  u.Ended = false;
}

// The code a text starts in, and where its buffer's bytes come from.
void StartCode(TextInput& f) {
  NoUnits(f.Units);
  switch (gEncoding) {
    case Encoding::Chosen: f.Code = TextCode::Undecided; return;
    case Encoding::CodePage850: f.Code = TextCode::CodePage850; return;
    case Encoding::Utf8: f.Code = TextCode::Utf8; return;
    case Encoding::Windows1252: f.Code = TextCode::Windows1252; return;
    case Encoding::MacRoman: f.Code = TextCode::MacRoman; return;
    case Encoding::Utf16: f.Units.Order = UnitOrder::ByMark; break;
    case Encoding::Utf16Little: f.Units.Order = UnitOrder::Little; break;
    case Encoding::Utf16Big: f.Units.Order = UnitOrder::Big; break;
  }
  f.Code = TextCode::Utf8;
}

// Standard input as a descriptor of the program's own that reads without
// blocking: a pipe, FIFO or device is opened again, as /proc/self/fd/0, so
// that its non-blocking flag is not set for whoever shares the original; a
// socket reads with MSG_DONTWAIT instead. A regular file, which never makes
// a read wait, is read where it stands.
void OpenStandardInput(TextInput& f) {
  f.Fd = STDIN_FILENO;
  f.FromTerminal = IsOurTerminal(STDIN_FILENO);
  struct stat st;
  if (f.FromTerminal || fstat(STDIN_FILENO, &st) != 0) return;
  f.Socket = S_ISSOCK(st.st_mode);
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return;
  int fd = open("/proc/self/fd/0", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) f.Fd = fd;
}

}  // namespace

void ReadTextsAs(Encoding encoding) { gEncoding = encoding; }

void OpenText(TextInput& f, const BoundedString& name, Where at) { OpenText(f, View(name), at); }

void OpenText(TextInput& f, std::string_view name, Where at) {
  f.Piece = f.OffConsole = f.Failed = false;
  f.Pos = f.Len = 0;
  f.Taken = 0;
  ForgetReaderState(f);
  f.Ended = false;
  f.Open = true;
  f.Socket = false;
  StartCode(f);
  if (name.empty()) {
    OpenStandardInput(f);
    return;
  }
  char path[kMaxPath];
  if (!ExpandHome(name, path, sizeof path)) RunError(OpenErrorNumber(ENAMETOOLONG, ""), at, ENAMETOOLONG);
  // Never blocking: not on a FIFO without a writer (FillText waits for one,
  // and hears Ctrl-C meanwhile), nor in a read whose data someone else took
  // after the wait.
  int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    RunError(OpenErrorNumber(error, path), at, error);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    RunError(kAccessDenied, at, EISDIR);
  }
  // The console's own pipe under a name of /proc is no text: reading it
  // would take the bytes that wake its waits.
  if (IsConsolePipe(fd)) {
    close(fd);
    RunError(kAccessDenied, at, EACCES);
  }
  f.Fd = fd;
  // The terminal of the dialogue, under whatever name: typed lines, as the
  // empty name gives them, read in the terminal's own mode and waited for
  // there.
  f.FromTerminal = IsOurTerminal(fd);
  int flags = fcntl(fd, F_GETFL);
  if (f.FromTerminal && flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

void OpenTextPiece(TextInput& f, int fd, uint64_t from, uint64_t size, TextCode code, bool offConsole,
                   UnitOrder order) {
  f.Fd = fd;
  f.Open = true;
  f.Ended = false;
  f.FromTerminal = false;
  f.Socket = false;
  f.Piece = true;
  f.OffConsole = offConsole;
  f.Failed = false;
  f.PieceAt = from;
  f.PieceLeft = size;
  f.Code = code;
  f.Pos = f.Len = 0;
  f.Taken = from;
  NoUnits(f.Units);
  if (order == UnitOrder::Little || order == UnitOrder::Big) {
    f.Units.Order = order;
    f.Code = TextCode::Utf8;
  }
  ForgetReaderState(f);
}

void ResumeTextAt(TextInput& f, uint64_t at) {
  f.Piece = f.OffConsole = f.Failed = false;
  f.Ended = false;
  f.Pos = f.Len = 0;
  f.Taken = at;
  ForgetReaderState(f);
  if (lseek(f.Fd, static_cast<off_t>(at), SEEK_SET) < 0) f.Ended = true;
}

namespace {

size_t ReadPiece(TextInput& f, uint8_t* to, size_t room, Where at) {
  if (!f.OffConsole) FlushScreen(at);  // and Ctrl-Break is seen, as at every refill
  if (room > kPieceReadBytes) room = kPieceReadBytes;
  size_t want = room < f.PieceLeft ? room : static_cast<size_t>(f.PieceLeft);
  ssize_t got;
  do {
    got = want == 0 ? 0 : pread(f.Fd, to, want, static_cast<off_t>(f.PieceAt));
  } while (got < 0 && errno == EINTR);
  // A file that shrank meanwhile ends the piece as a failed read does.
  if (got < 0 || (got == 0 && want > 0)) {
    f.Failed = true;
    got = 0;
  }
  f.PieceAt += static_cast<uint64_t>(got);
  f.PieceLeft -= static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

// Reads what the system has next into the room at to; 0 at its end.
size_t ReadData(TextInput& f, uint8_t* to, size_t room, Where at) {
  if (f.Piece) return ReadPiece(f, to, room, at);
  ssize_t got;
  if (f.FromTerminal) {
    got = ReadTypedText(f.Fd, to, room, at);
  } else {
    FlushScreen(at);  // what was written so far shows while a slow input is awaited
    // The wait says data has come, but another reader may take it first:
    // the read never waits, and nothing there is waited for again.
    do {
      AwaitData(f.Fd, at);
      got = f.Socket ? recv(f.Fd, to, room, MSG_DONTWAIT) : read(f.Fd, to, room);
    } while (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
  }
  if (got < 0) RunError(ReadErrorNumber(errno), at, errno);
  return static_cast<size_t>(got);
}

// Reads what comes next into the room at to; 0 at the end of the data.
size_t ReadMore(TextInput& f, uint8_t* to, size_t room, Where at) {
  Utf16Units& u = f.Units;
  if (u.Order == UnitOrder::None) {
    size_t got = ReadData(f, to, room, at);
    if (got == 0) f.Ended = true;
    return got;
  }
  for (;;) {
    size_t made = MakeUtf8(u, to, room);
    if (made > 0) return made;
    if (u.Ended) {
      f.Ended = true;
      return 0;
    }
    size_t held = u.Len - u.Pos;
    std::memmove(u.Bytes, u.Bytes + u.Pos, held);
    u.Pos = 0;
    size_t got = ReadData(f, u.Bytes + held, sizeof u.Bytes - held, at);
    u.Len = held + got;
    if (got == 0) u.Ended = true;
  }
}

}  // namespace

bool FillText(TextInput& f, Where at) {
  if (f.Pos < f.Len) return true;
  if (f.Ended || !f.Open) return false;
  f.Taken += f.Len;
  f.Pos = f.Len = 0;
  ++f.Refills;
  f.Len = ReadMore(f, f.Buffer, sizeof f.Buffer, at);
  return f.Len > 0;
}

size_t LookAhead(TextInput& f, size_t n, Where at) {
  size_t have = f.Len - f.Pos;
  if (have >= n) return n;
  if (f.Ended || !f.Open) return have;
  std::memmove(f.Buffer, f.Buffer + f.Pos, have);
  ++f.Refills;
  f.Taken += f.Pos;
  f.Pos = 0;
  f.Len = have;
  while (f.Len < n) {
    size_t got = ReadMore(f, f.Buffer + f.Len, sizeof f.Buffer - f.Len, at);
    if (got == 0) break;
    f.Len += got;
  }
  return f.Len < n ? f.Len : n;
}

uint64_t KnownLength(const TextInput& f) {
  struct stat st;
  if (f.Piece) return f.PieceLeft + (f.Len - f.Pos);
  if (!f.Open || f.FromTerminal || fstat(f.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  off_t at = lseek(f.Fd, 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) return 0;
  return static_cast<uint64_t>(st.st_size - at) + (f.Len - f.Pos);
}

size_t LookAheadInLine(TextInput& f, size_t n, Where at) {
  if (!f.FromTerminal) return LookAhead(f, n, at);
  size_t have = f.Len - f.Pos < n ? f.Len - f.Pos : n;
  const void* end = std::memchr(f.Buffer + f.Pos, '\n', have);
  return end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (f.Buffer + f.Pos)) + 1 : have;
}

void ReadAsUtf16(TextInput& f, UnitOrder order, Where at) {
  if (f.Piece) {
    f.Failed = f.Ended = true;  // what stands in the buffer is read on, and counts for nothing
    f.PieceLeft = 0;
    return;
  }
  Utf16Units& u = f.Units;
  u.Order = order;
  u.Len = f.Len - f.Pos;
  u.Pos = 0;
  u.Ended = f.Ended;
  std::memcpy(u.Bytes, f.Buffer + f.Pos, u.Len);
  f.Taken += f.Len;
  f.Pos = f.Len = 0;
  f.Ended = false;
  ++f.Refills;
  f.Code = TextCode::Utf8;
  f.Len = ReadMore(f, f.Buffer, sizeof f.Buffer, at);
}

void CloseText(TextInput& f, Where) {
  // standard input opened again too; a piece's file is its text's
  if (f.Open && !f.Piece && f.Fd != STDIN_FILENO) close(f.Fd);
  f.Open = false;
  f.Pos = f.Len = 0;
  ++f.Refills;
}
