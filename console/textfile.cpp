#include "console/textfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/core.h"
#include "console/home.h"
#include "console/terminal.h"

void OpenText(TextInput& f, const BoundedString& name, Where at) { OpenText(f, View(name), at); }

void OpenText(TextInput& f, std::string_view name, Where at) {
  f.Part = f.Alone = f.Failed = false;
  f.Pos = f.Len = 0;
  f.Marks.Next = kNoMarks;
  f.Ended = false;
  f.Open = true;
  f.Code = TextCode::Undecided;
  if (name.empty()) {
    f.Fd = STDIN_FILENO;
    f.FromTerminal = IsOurTerminal(STDIN_FILENO);
    return;
  }
  char path[kMaxPath];
  if (!ExpandHome(name, path, sizeof path)) RunError(OpenErrorNumber(ENAMETOOLONG, ""), at, ENAMETOOLONG);
  // Not blocking on a FIFO without a writer: FillText waits for one, and
  // hears Ctrl-C meanwhile.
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
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  f.Fd = fd;
  // The terminal of the dialogue, under whatever name: typed lines, as the
  // empty name gives them.
  f.FromTerminal = IsOurTerminal(fd);
}

void OpenTextPart(TextInput& f, int fd, uint64_t from, uint64_t size, TextCode code, bool alone) {
  f.Fd = fd;
  f.Open = true;
  f.Ended = false;
  f.FromTerminal = false;
  f.Part = true;
  f.Alone = alone;
  f.Failed = false;
  f.PartAt = from;
  f.PartLeft = size;
  f.Code = code;
  f.Pos = f.Len = 0;
  f.Marks.Next = kNoMarks;
}

void ResumeTextAt(TextInput& f, uint64_t at) {
  f.Part = f.Alone = f.Failed = false;
  f.Ended = false;
  f.Pos = f.Len = 0;
  f.Marks.Next = kNoMarks;
  if (lseek(f.Fd, static_cast<off_t>(at), SEEK_SET) < 0) f.Ended = true;
}

namespace {

size_t ReadPart(TextInput& f, uint8_t* to, size_t room, Where at) {
  if (!f.Alone) FlushScreen(at);  // and Ctrl-Break is seen, as at every refill
  size_t want = room < f.PartLeft ? room : static_cast<size_t>(f.PartLeft);
  ssize_t got;
  do {
    got = want == 0 ? 0 : pread(f.Fd, to, want, static_cast<off_t>(f.PartAt));
  } while (got < 0 && errno == EINTR);
  // A file that shrank meanwhile ends the part as a failed read does.
  if (got < 0 || (got == 0 && want > 0)) {
    f.Failed = true;
    got = 0;
  }
  f.PartAt += static_cast<uint64_t>(got);
  f.PartLeft -= static_cast<uint64_t>(got);
  if (got == 0) f.Ended = true;
  return static_cast<size_t>(got);
}

// Reads what comes next into the room at to; 0 at the end of the data.
size_t ReadMore(TextInput& f, uint8_t* to, size_t room, Where at) {
  if (f.Part) return ReadPart(f, to, room, at);
  ssize_t got;
  if (f.FromTerminal) {
    got = ReadTypedText(f.Fd, to, room, at);
  } else {
    FlushScreen(at);  // what was written so far shows while a slow input is awaited
    do {
      AwaitData(f.Fd, at);
      got = read(f.Fd, to, room);
      // Standard input may have been left non-blocking by whoever made it.
    } while (got < 0 && (errno == EINTR || errno == EAGAIN));
  }
  if (got < 0) RunError(ReadErrorNumber(errno), at, errno);
  if (got == 0) f.Ended = true;
  return static_cast<size_t>(got);
}

}  // namespace

bool FillText(TextInput& f, Where at) {
  if (f.Pos < f.Len) return true;
  if (f.Ended || !f.Open) return false;
  f.Pos = f.Len = 0;
  f.Marks.Next = kNoMarks;
  f.Len = ReadMore(f, f.Buffer, sizeof f.Buffer, at);
  return f.Len > 0;
}

size_t LookAhead(TextInput& f, size_t n, Where at) {
  size_t have = f.Len - f.Pos;
  if (have >= n) return n;
  if (f.Ended || !f.Open) return have;
  std::memmove(f.Buffer, f.Buffer + f.Pos, have);
  f.Marks.Next = kNoMarks;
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
  if (f.Part) return f.PartLeft + (f.Len - f.Pos);
  if (!f.Open || f.FromTerminal || fstat(f.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  off_t at = lseek(f.Fd, 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) return 0;
  return static_cast<uint64_t>(st.st_size - at) + (f.Len - f.Pos);
}

void CloseText(TextInput& f, Where) {
  if (f.Open && !f.Part && f.Fd != STDIN_FILENO) close(f.Fd);
  f.Open = false;
  f.Pos = f.Len = 0;
  f.Marks.Next = kNoMarks;
}
