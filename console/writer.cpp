#include "console/writer.h"

#include <semaphore>

#include "console/terminal.h"
#include "console/threads.h"

namespace {

// The writer only writes; a small stack does, and fits under a tight limit
// of memory.
constexpr size_t kWriterStack = 64 * 1024;

// The buffers handed over and not yet written: the screen's two.
constexpr size_t kWriterQueue = 2;

enum class WriterState { None, Running, Unavailable };

struct Handed {
  const char* Data;
  size_t Size;
  Where At;
  bool Ok;  // the writer's answer
};

// A queue of one producer, the main thread, and one consumer, the writer:
// the next buffer is there as soon as the one before it is written, with no
// wait for the main thread to wake.
Handed gQueue[kWriterQueue];
std::counting_semaphore<kWriterQueue> gHanded{0};
std::counting_semaphore<kWriterQueue> gWritten{0};
// The main thread's own.
WriterState gState = WriterState::None;
size_t gNext = 0;       // where the next buffer is queued
size_t gOldest = 0;     // the oldest one not known to be written
size_t gUnwritten = 0;  // handed over and not known to be written
// Set by the writer on a failed write, read and cleared by the main thread
// only once every buffer handed over has come back.
bool gSkipping = false;

void* WriteHanded(void*) {
  for (size_t take = 0;; take = (take + 1) % kWriterQueue) {
    gHanded.acquire();
    Handed& h = gQueue[take];
    if (!gSkipping && !WriteTerminal(h.Data, h.Size)) {
      h.Ok = false;
      gSkipping = true;  // whatever is behind it would come out of order
    }
    gWritten.release();
  }
  return nullptr;
}

bool StartWriter() { return StartQuietThread(WriteHanded, nullptr, kWriterStack); }

// Waits for the oldest buffer handed over; false when its write failed.
bool TakeWritten() {
  gWritten.acquire();
  bool ok = gQueue[gOldest].Ok;
  gOldest = (gOldest + 1) % kWriterQueue;
  --gUnwritten;
  return ok;
}

}  // namespace

bool HandToWriter(const char* data, size_t size, Where at) {
  if (gState == WriterState::None) gState = StartWriter() ? WriterState::Running : WriterState::Unavailable;
  if (gState != WriterState::Running || gUnwritten == kWriterQueue) return false;
  gQueue[gNext] = Handed{data, size, at, true};
  gNext = (gNext + 1) % kWriterQueue;
  ++gUnwritten;
  gHanded.release();
  return true;
}

bool WaitForWriter(Where& failedAt, size_t most) {
  while (gUnwritten > most) {
    Where at = gQueue[gOldest].At;
    if (TakeWritten()) continue;
    while (gUnwritten > 0) TakeWritten();
    gSkipping = false;
    failedAt = at;
    return false;
  }
  return true;
}
