// The keys typed ahead and not yet taken: 4096 bytes, as a full keyboard
// buffer held, ending with whole keys once bytes beyond it were dropped.
// Pure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys.h"

constexpr size_t kKeyQueueSize = 4096;

struct KeyQueue {
  uint8_t Bytes[kKeyQueueSize];
  size_t Head;  // the next key's first byte
  size_t Tail;  // behind the last byte
};

// Moves the waiting bytes to the queue's start, all the room behind them.
void CompactKeys(KeyQueue& q);
// Forgets a key cut short at the tail: the bytes behind it were dropped.
void DropCutKey(KeyQueue& q);
// The next key, its bytes taken (final as for DecodeKey); 0 while none is
// whole.
size_t TakeQueuedKey(KeyQueue& q, bool final, Key& key);
// True when byte waits in the queue.
bool KeyQueued(const KeyQueue& q, uint8_t byte);
