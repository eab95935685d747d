#include "console/textfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/core.h"
#include "console/terminal.h"

void OpenText(TextInput& f, const BoundedString& name, Where at) {
  f.Pos = f.Len = 0;
  f.Ended = false;
  f.Open = true;
  if (name.Length == 0) {
    f.Fd = STDIN_FILENO;
    f.FromTerminal = IsOurTerminal(STDIN_FILENO);
    return;
  }
  char path[kMaxLength + 1];
  std::memcpy(path, name.Chars, name.Length);
  path[name.Length] = '\0';
  // Not blocking on a FIFO without a writer: FillText waits for one, and
  // hears Ctrl-C meanwhile.
  int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) RunError(OpenErrorNumber(errno, path), at);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    RunError(5, at);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  f.Fd = fd;
  // The terminal of the dialogue, under whatever name: typed lines, as the
  // empty name gives them.
  f.FromTerminal = IsOurTerminal(fd);
}

bool FillText(TextInput& f, Where at) {
  if (f.Pos < f.Len) return true;
  if (f.Ended || !f.Open) return false;
  f.Pos = f.Len = 0;
  ssize_t got;
  if (f.FromTerminal) {
    got = ReadTypedText(f.Fd, f.Buffer, sizeof f.Buffer, at);
  } else {
    FlushScreen(at);  // what was written so far shows while a slow input is awaited
    do {
      AwaitData(f.Fd, at);
      got = read(f.Fd, f.Buffer, sizeof f.Buffer);
      // Standard input may have been left non-blocking by whoever made it.
    } while (got < 0 && (errno == EINTR || errno == EAGAIN));
  }
  if (got < 0) RunError(ReadErrorNumber(errno), at);
  if (got == 0) {
    f.Ended = true;
    return false;
  }
  f.Len = static_cast<size_t>(got);
  return true;
}

void CloseText(TextInput& f, Where) {
  if (f.Open && f.Fd != STDIN_FILENO) close(f.Fd);
  f.Open = false;
  f.Pos = f.Len = 0;
}
