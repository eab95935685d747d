#include "console/writer.h"

#include <pthread.h>
#include <signal.h>

#include <semaphore>

#include "console/terminal.h"

namespace {

// The writer only writes; a small stack does, and fits under a tight limit
// of memory.
constexpr size_t kWriterStack = 64 * 1024;

enum class WriterState { None, Idle, Busy, Unavailable };

std::binary_semaphore gHanded{0};
std::binary_semaphore gWritten{0};
WriterState gState = WriterState::None;  // the main thread's own
const char* gData;
size_t gSize;
bool gOk;
Where gAt;

void* WriteHanded(void*) {
  for (;;) {
    gHanded.acquire();
    gOk = WriteTerminal(gData, gSize);
    gWritten.release();
  }
  return nullptr;
}

// Every signal stays with the main thread, whose handlers and waits expect
// it: the thread starts with them all blocked.
bool StartWriter() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kWriterStack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, WriteHanded, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace

bool HandToWriter(const char* data, size_t size, Where at) {
  if (gState == WriterState::None) gState = StartWriter() ? WriterState::Idle : WriterState::Unavailable;
  if (gState != WriterState::Idle) return false;
  gData = data;
  gSize = size;
  gAt = at;
  gState = WriterState::Busy;
  gHanded.release();
  return true;
}

bool WaitForWriter(Where& failedAt) {
  if (gState != WriterState::Busy) return true;
  gWritten.acquire();
  gState = WriterState::Idle;
  failedAt = gAt;
  return gOk;
}
