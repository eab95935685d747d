// Threads beside the main one, which keep every signal for the main thread,
// whose handlers and waits expect it.
#pragma once

#include <cstddef>

// The stack of a thread beside the main one: no step that such a thread
// takes recurses, and glibc keeps a thread's stack for the next thread of
// the same size, so that the listings' threads take the counting threads'.
constexpr size_t kQuietThreadStack = 64 * 1024;

// Starts run(arg) in a detached thread with a stack of stack bytes and
// every signal blocked; false when no thread can be had.
bool StartQuietThread(void* (*run)(void*), void* arg, size_t stack);
