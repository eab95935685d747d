// Inside the tree module: the data of counting a text in morsels by several
// threads, by partitioned hash aggregation, and of settling it together.
//
// Each thread pre-aggregates its morsels' words in a small cache of its own;
// the words that leave the cache go out in batches, which the thread
// partitions by bits of the words' hash and merges into the shared
// partitions, each under its lock. A word's count and its earliest place in
// the text are aggregates alike: counts add up, the least place wins, so the
// tree of one thread follows whatever order the morsels are counted in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "tree/counting.h"
#include "tree/sorting.h"
#include "tree/tree.h"
#include "tree/word_keys.h"

// A word's place in the text: its morsel's number above its order there.
constexpr int kMorselShift = 40;
constexpr uint64_t kMostMorsels = uint64_t{1} << (64 - kMorselShift);

// A slot's Count keeps, above kMorselShift bits, the morsel of its word's
// earliest place seen so far, so that only an earlier morsel reads the node.
constexpr uint64_t kCountBits = (uint64_t{1} << kMorselShift) - 1;

constexpr int kPartitionBits = 4;
constexpr size_t kPartitions = size_t{1} << kPartitionBits;
constexpr size_t kFirstChars = 256;

// One word's occurrences as they leave a cache: from Place on, Count of them.
struct CountedWord {
  uint64_t Head;  // the length, then characters 1 to 7
  uint64_t Next;  // characters 8 to 15
  uint64_t Place;
  uint64_t Count;
};

// The common words are counted in a direct-mapped cache, larger where the
// threads are fewer; a word that takes another's place sends that one out. Words longer than 15 characters go
// out at once, with their characters. (Sets of two ways, the more counted
// first, left 15% of the English text's words out against 28%, and measured
// as no gain in whole runs.)
constexpr int kMostCacheBits = 13;
constexpr size_t kCacheWords = size_t{1} << kMostCacheBits;
constexpr size_t kOutWords = 1024;
constexpr size_t kOutLongBytes = 16 * 1024;

struct LocalCounts {
  alignas(64) CountedWord Cache[kCacheWords];  // a free one counts 0
  int CacheShift;                              // 64 less the bits of the cache's size in use
  CountedWord Out[kOutWords];
  uint64_t OutHash[kOutWords];
  uint16_t OutChars[kOutWords];  // where a long word's characters lie in OutLong
  uint16_t Order[kOutWords];     // the words out, partition by partition
  size_t OutCount;
  size_t OutLongBytes;
  char OutLong[kOutLongBytes];
  size_t Number;  // the thread's, from 0: where it starts its round of locks
  // The nodes of the words this thread brings to a partition first.
  NodePool Pool;
};

// A share of the distinct words, by their hash, counted in an index of its
// own; only the thread that holds Lock touches it.
struct Partition {
  std::mutex Lock;
  WordIndex Index;
  // Settling: its words sorted in place of its slots, counted and then placed
  // by their first character.
  SortItem* Items;
  size_t Words;
  size_t Bytes;  // the pages of its slots, or then of its items
  size_t FirstChars[kFirstChars];
};

// Shared by the counting threads: the partitions, and whether memory ran out.
struct Partitions {
  Partition Parts[kPartitions];
  std::atomic<bool> OutOfMemory;
  // Where each partition's words go among all, by first character.
  size_t Places[kPartitions][kFirstChars];
};

// Pages of the process's own, given back whole; nil when there are none.
void* TakePages(size_t bytes, bool populate);
void GivePages(void* pages, size_t bytes);

void BeginPartitions(Partitions& all);
// A thread's cache and batch made ready, the cache in pages just mapped
// (zeros: every word free); its Pool is set apart, before.
void BeginLocal(LocalCounts& local, size_t number, size_t threads);
// A word out of the cache, into the batch, which is merged once full. The
// main thread (main) looks for Ctrl-Break while it waits for a lock.
void Send(Partitions& all, LocalCounts& local, const CountedWord& word, uint64_t hash, const char* chars, bool main);

// Counts one occurrence of w at place in its place in the cache; a word new
// there sends the one it finds out.
inline void CountLocally(Partitions& all, LocalCounts& local, const BoundedString& w, uint64_t place, bool main) {
  WaitingWord key;
  MakeHeadKey(key, w, kKeyMasks[w.Length < 16 ? w.Length : 16]);
  if (w.Length > 15) {
    Send(all, local, CountedWord{key.Head, key.Next, place, 1}, TailHash(key.Hash, w.Chars, w.Length), w.Chars, main);
    return;
  }
  CountedWord& cached = local.Cache[key.Hash >> local.CacheShift];
  if (cached.Head == key.Head && cached.Next == key.Next) {
    ++cached.Count;
    return;
  }
  if (cached.Count != 0) Send(all, local, cached, HeadHash(cached.Head, cached.Next), nullptr, main);
  cached = CountedWord{key.Head, key.Next, place, 1};
}

// Everything the cache and the batch hold, merged.
void FlushLocal(Partitions& all, LocalCounts& local, bool main);
// Gives every partition's memory back.
void ReleasePartitions(Partitions& all);

// Settling, each step by whichever thread takes the next partition or range:
// a partition's words made sort items in place of its slots, and counted by
// first character; then, once the places are planned, put into the room for
// every word, the partition's memory given back.
void CompactPartition(Partition& p);
// The room for all words, each partition's places in it, and the ranges of
// one first character to sort; nil when there is no memory for the room.
SortItem* PlanPlaces(Partitions& all, size_t& words);
void PlacePartition(Partitions& all, size_t k, SortItem* items);
// The nodes the thread made become the tree's; without a tree, they are
// given back.
void HandNodesTo(WordTree* tree, LocalCounts& local);
