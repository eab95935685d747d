// Preloaded into a program: read() on one file fails with EIO once a given
// number of its bytes has been read, or finds the data it was woken for
// taken by another reader.
//
//   READ_FAULT_PATH   the file (any name for it: it is told by device and inode)
//   READ_FAULT_AFTER  bytes that read() delivers before it fails
//   READ_FAULT_TAKEN  a path: the first read that has data waiting finds it
//                     gone (the shim reads it away first), and the path is
//                     made a directory once it is
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>

namespace {

constexpr int kMaxFds = 1024;

bool gWatched[kMaxFds];
long long gDelivered[kMaxFds];
bool gTaken = false;

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using CloseFn = int (*)(int);

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void Remember(int fd) {
  if (fd < 0 || fd >= kMaxFds) return;
  gWatched[fd] = false;
  const char* path = std::getenv("READ_FAULT_PATH");
  struct stat target, opened;
  if (path == nullptr || stat(path, &target) != 0 || fstat(fd, &opened) != 0) return;
  if (target.st_dev == opened.st_dev && target.st_ino == opened.st_ino) {
    gWatched[fd] = true;
    gDelivered[fd] = 0;
  }
}

// The mode that follows the flags, where the flags say one is passed.
mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

// Every open goes to the next definition of its own name, at dir for the
// calls that take one, and what it opens is watched when it is the file.
int OpenAndWatch(const char* name, bool at, int dir, const char* path, int flags, mode_t mode) {
  int fd = at ? Next<OpenAtFn>(name)(dir, path, flags, mode) : Next<OpenFn>(name)(path, flags, mode);
  Remember(fd);
  return fd;
}

long long Allowance() {
  const char* after = std::getenv("READ_FAULT_AFTER");
  return after != nullptr ? std::atoll(after) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenAndWatch("open", false, 0, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenAndWatch("open64", false, 0, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenAndWatch("openat", true, dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenAndWatch("openat64", true, dir, path, flags, mode);
}

int __open_2(const char* path, int flags) { return OpenAndWatch("open", false, 0, path, flags, 0); }

int __open64_2(const char* path, int flags) { return OpenAndWatch("open64", false, 0, path, flags, 0); }

ssize_t read(int fd, void* buffer, size_t size) {
  static ReadFn real = Next<ReadFn>("read");
  if (fd < 0 || fd >= kMaxFds || !gWatched[fd]) return real(fd, buffer, size);
  struct pollfd ready = {fd, POLLIN, 0};
  const char* taken = std::getenv("READ_FAULT_TAKEN");
  if (taken != nullptr && !gTaken && poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
    gTaken = true;
    static char away[65536];
    if (real(fd, away, sizeof away) < 0) return -1;
    mkdir(taken, 0700);
  }
  long long left = Allowance() - gDelivered[fd];
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  if (size > static_cast<size_t>(left)) size = static_cast<size_t>(left);
  ssize_t got = real(fd, buffer, size);
  if (got > 0) gDelivered[fd] += got;
  return got;
}

ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }

int close(int fd) {
  static CloseFn real = Next<CloseFn>("close");
  if (fd >= 0 && fd < kMaxFds) gWatched[fd] = false;
  return real(fd);
}

}  // extern "C"
