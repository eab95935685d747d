// Inside the tree module: what the counting leaves to SettleTree.
#pragma once

#include <cstdint>
#include <string_view>

#include "tree/tree.h"

// The index's hash is keyed by two odd multipliers, drawn once per run when
// the first tree is made (or the first hash is asked for). The tests and the
// benchmark set their own, only while no tree is being counted.
struct HashKey {
  uint64_t A;
  uint64_t B;
};
// A new key from the system's random bytes (the clock's where it has none).
HashKey DrawHashKey();
void SetHashKey(HashKey key);
HashKey CurrentHashKey();
// The hash a word is indexed by; its slot is the hash's top bits.
uint64_t WordHash(std::string_view word);

// Counts the words still waiting in the queue.
void CountWaitingWords(WordTree& tree);
