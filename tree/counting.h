// Inside the tree module: how the words are counted until SettleTree, in a
// hash index beside a pool of nodes, each word waiting in a queue first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "tree/tree.h"

// The passes over millions of words or slots look for Ctrl-Break once in
// this many steps, so that Ctrl-C stays within reach.
constexpr size_t kBreakEvery = size_t{1} << 16;

inline void CheckBreakEvery(size_t step) {
  if ((step & (kBreakEvery - 1)) == 0) CheckBreak();
}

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
// The key in use, for the hash's own inline parts.
extern HashKey gHashKey;

// Nodes are taken in the order their words first occur, one after the other
// from large blocks: the common words, which come first, lie close together.
constexpr size_t kNodeBlockBytes = size_t{1} << 20;

struct NodePool {
  char* Next;
  char* End;
  char** Blocks;
  size_t BlockCount;
};

// Finds and counts a word while the text is counted. A slot holds the
// word's length and first 15 characters, its node, and its count.
struct IndexSlot {
  uint64_t Head;  // the length, then characters 1 to 7
  uint64_t Next;  // characters 8 to 15
  Link Node;      // nil in a free slot
  uint64_t Count;
};

struct WordIndex {
  IndexSlot* Slots;  // nil once the tree is settled
  size_t Size;       // the number of slots
  size_t Used;
  bool OffConsole;  // counted in a thread that may not touch the console
};

// A word's slot: its hash's top bits scaled to the number of slots (for a
// power of two, the top bits themselves), so that an index may grow by less
// than doubling and still keep its words in the order of their hashes.
inline size_t HomeSlot(const WordIndex& index, uint64_t hash) {
  return static_cast<size_t>((static_cast<unsigned __int128>(hash) * index.Size) >> 64);
}

inline size_t NextSlot(const WordIndex& index, size_t i) { return i + 1 == index.Size ? 0 : i + 1; }

// Words wait here for kWaitingWords more to come before they are counted, so
// that the slot of each is on its way from memory while those before it are
// counted.
constexpr size_t kWaitingWords = 16;

struct WaitingWord {
  uint64_t Head;  // as in IndexSlot
  uint64_t Next;
  uint64_t Hash;
};

struct WordQueue {
  WaitingWord Words[kWaitingWords];
  // The whole word, only for a word longer than 15 characters.
  char Long[kWaitingWords][kMaxLength];
  uint64_t Taken;  // words ever queued; the oldest waits at Taken % kWaitingWords
};

struct Counting {
  WordIndex Index;
  NodePool Pool;
  WordQueue Queue;
};

// Counts the words still waiting in the queue.
void CountWaitingWords(Counting& counting);

// The slot goes where its hash leads, in a free slot.
void PutInSlot(WordIndex& index, const IndexSlot& slot, uint64_t hash);
// An index of size free slots.
void MakeIndex(WordIndex& index, size_t size);
// Up to this many slots in all an index doubles as it grows, and beyond
// it grows by half: a large vocabulary's slots per word then stay within
// 1.33 and 2 (not 2.67), whatever its size, for twice the moves.
constexpr size_t kDoublingSlots = size_t{1} << 20;

// The size an index of size slots grows to, one of parts that share the
// words by their hashes.
inline size_t GrownSize(size_t size, size_t parts) {
  return size * parts < kDoublingSlots ? size * 2 : size + size / 2;
}

// Whether the index must be made, or made larger, before one more word:
// kept at most three quarters full, so that probes stay short.
inline bool Crowded(const WordIndex& index) { return index.Slots == nullptr || (index.Used + 1) * 4 > index.Size * 3; }

// The index made, or made larger (GrownSize), its slots moved.
void GrowIndex(WordIndex& index);
// The words of count slots of from, from first on, into to, where their
// hashes lead.
void MoveSlots(const WordIndex& from, WordIndex& to, size_t first, size_t count);
// The bytes of a node whose word has len characters, and room for one.
size_t NodeBytes(size_t len);
Link TakeNode(NodePool& pool, size_t len);
// Writes the word of the key head and next (its length in head's low byte),
// whose characters are in the key or, longer than 15, at chars, into node;
// first is where the word first occurs.
void WriteNodeKey(Link node, uint64_t head, uint64_t next, const char* chars, uint64_t first);
// A node taken for the word of the key head and next (its length in head's
// low byte), whose characters are in the key or, longer than 15, at chars;
// first is where the word first occurs.
Link NodeOfKey(NodePool& pool, uint64_t head, uint64_t next, const char* chars, uint64_t first);
