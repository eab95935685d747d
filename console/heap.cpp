// Blocks from the heap; none left is run-time error 203.
#include <errno.h>

#include <cstdlib>

#include "console/console.h"

void* AllocateBlock(size_t size, Where at) {
  void* block = std::malloc(size > 0 ? size : 1);
  if (block == nullptr) RunError(kHeapExhausted, at, ENOMEM);
  return block;
}

// calloc knows the pages the system has just mapped are zeros already, and
// leaves them untouched until they are used.
void* AllocateZeroedBlock(size_t size, Where at) {
  void* block = std::calloc(size > 0 ? size : 1, 1);
  if (block == nullptr) RunError(kHeapExhausted, at, ENOMEM);
  return block;
}

void* ResizeBlock(void* block, size_t size, Where at) {
  void* grown = std::realloc(block, size > 0 ? size : 1);
  if (grown == nullptr) RunError(kHeapExhausted, at, ENOMEM);
  return grown;
}
