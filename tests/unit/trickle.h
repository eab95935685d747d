// A pipe that gives its text one byte per read: each byte is written only
// once the reader has taken the one before. After `hold` bytes the writer
// waits until Release (or a few seconds) before it goes on, so that a test
// can see that a reader did not wait for more than it needed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/textfile.h"

struct Trickle {
  int ReadEnd = -1;
  std::atomic<bool> Released{false};
  std::atomic<bool> Stopped{false};
  std::thread Writer;
};

inline void StartTrickle(Trickle& t, std::string text, size_t hold = std::string::npos) {
  signal(SIGPIPE, SIG_IGN);  // a reader that stops early ends the writer
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  t.ReadEnd = fds[0];
  t.Writer = std::thread([&t, text = std::move(text), hold, fd = fds[1]] {
    for (size_t i = 0; i < text.size() && !t.Stopped.load(); ++i) {
      if (i == hold) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!t.Released.load() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      if (write(fd, &text[i], 1) != 1) break;
      int left = 1;
      while (!t.Stopped.load() && ioctl(fd, FIONREAD, &left) == 0 && left > 0) {
        struct timespec pause = {0, 20000};
        nanosleep(&pause, nullptr);
      }
    }
    close(fd);
  });
}

// Opens the pipe's reading end as a text file.
inline void OpenTrickle(TextInput& in, Trickle& t) {
  BoundedString name;
  AssignString(name, "/proc/self/fd/" + std::to_string(t.ReadEnd));
  OpenText(in, name);
}

inline void StopTrickle(Trickle& t) {
  t.Released = true;
  t.Stopped = true;
  if (t.Writer.joinable()) t.Writer.join();
  if (t.ReadEnd >= 0) close(t.ReadEnd);
  t.ReadEnd = -1;
}
