/*
 * Key boundaries are not stored: the bytes from Head to Tail are split anew by DecodeKey, and Head
 * == Tail means empty.
 */
#include "console/key_queue.h"

#include <cstring>

void CompactKeys(KeyQueue& q) {
  if (q.Head == 0) return;
  std::memmove(q.Bytes, q.Bytes + q.Head, q.Tail - q.Head);
  q.Tail -= q.Head;
  q.Head = 0;
}

void DropCutKey(KeyQueue& q) {
  size_t at = q.Head;
  while (at < q.Tail) {
    Key key;
    size_t used = DecodeKey(q.Bytes + at, q.Tail - at, false, key);
    // Zero means the rest is an unfinished key, so Tail falls back to its first byte.
    if (used == 0) break;
    at += used;
  }
  q.Tail = at;
}

size_t TakeQueuedKey(KeyQueue& q, bool final, Key& key) {
  size_t used = DecodeKey(q.Bytes + q.Head, q.Tail - q.Head, final, key);
  q.Head += used;
  return used;
}

bool KeyQueued(const KeyQueue& q, uint8_t byte) {
  return std::memchr(q.Bytes + q.Head, byte, q.Tail - q.Head) != nullptr;
}
