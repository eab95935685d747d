// Blocks from the heap; none left is run-time error 203.
#include <sys/mman.h>

#include <cstdlib>

#include "console/console.h"

void* AllocateBlock(size_t size, Where at) {
  void* block = std::malloc(size > 0 ? size : 1);
  if (block == nullptr) RunError(203, at);
  return block;
}

void* ResizeBlock(void* block, size_t size, Where at) {
  void* grown = std::realloc(block, size > 0 ? size : 1);
  if (grown == nullptr) RunError(203, at);
  return grown;
}

void* AllocateLargeBlock(size_t size, Where at) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size == 0) size = 1;
  size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* block = rounded >= size ? std::aligned_alloc(kHugePage, rounded) : nullptr;
  if (block == nullptr) RunError(203, at);
  madvise(block, rounded, MADV_HUGEPAGE);  // only advice: without it the block is merely slower
  return block;
}
