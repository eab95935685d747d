// Threads beside the main one, which keep every signal for the main thread,
// whose handlers and waits expect it.
#pragma once

#include <cstddef>

// Starts run(arg) in a detached thread with a stack of stack bytes and
// every signal blocked; false when no thread can be had.
bool StartQuietThread(void* (*run)(void*), void* arg, size_t stack);
