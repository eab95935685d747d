#include "console/writer.h"

#include <semaphore>

#include "console/terminal.h"
#include "console/threads.h"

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

bool StartWriter() { return StartQuietThread(WriteHanded, nullptr, kWriterStack); }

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
