// The screen output of long listings written to the terminal by a thread of
// its own, the buffers in the order they were handed over, while the next
// buffer is filled.
#pragma once

#include <cstddef>

#include "console/basics.h"

// Queues the size bytes at data to be written to the terminal and returns;
// they stay as they are until WaitForWriter says they are written. False,
// with nothing queued, when no thread can be had or two buffers are still
// unwritten: the caller writes them itself, once the writer is done.
bool HandToWriter(const char* data, size_t size, Where at);
// Waits until at most most of the buffers handed over are unwritten. False
// when a write failed, with failedAt the place its buffer was handed over
// for; the buffers behind it are not written, and none is left unwritten.
bool WaitForWriter(Where& failedAt, size_t most = 0);
