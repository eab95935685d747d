/*
 * Starts a detached thread, blocking every signal in the caller just around the creation so that
 * the thread inherits the full mask.
 */
#include "console/threads.h"

#include <pthread.h>
#include <signal.h>

bool StartQuietThread(void* (*run)(void*), void* arg, size_t stack) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The new thread takes the mask it is started with.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, run, arg) == 0;
  // Done whether or not the thread started, so that the caller gets its signals back.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attr);
  return started;
}
