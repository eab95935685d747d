// Runs a program as its own child and reports how it ended and its peak
// resident memory. A direct child of the benchmark driver cannot give that
// figure: exec keeps the high-water mark of the memory image it replaces,
// and the driver's is larger than the program's.
//
//   launch FD PROGRAM [ARG...]
//
// Writes "STATUS MAXRSS_KIB CPU_US" to descriptor FD (STATUS as from wait4,
// CPU_US its user and system time) and exits with the program's exit code.

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FD PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  int report = std::atoi(argv[1]);
  fcntl(report, F_SETFD, FD_CLOEXEC);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    execv(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return 2;
    }
  }
  long cpu =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  dprintf(report, "%d %ld %ld\n", status, usage.ru_maxrss, cpu);
  close(report);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
