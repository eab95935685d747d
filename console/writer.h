// The screen output of long listings written to the terminal by a thread of
// its own, one full buffer at a time, while the next buffer is filled.
#pragma once

#include <cstddef>

#include "console/console.h"

// Starts writing the size bytes at data to the terminal and returns; they
// stay as they are until WaitForWriter, which comes first. False, with
// nothing started, when no thread can be had: the caller writes them itself.
bool HandToWriter(const char* data, size_t size, Where at);
// Waits until the bytes handed over last are written: false when the write
// failed, with failedAt the place they were handed over for.
bool WaitForWriter(Where& failedAt);
