// Counting a text in chunks by several threads, each distinct word held by
// one owner only, chosen by its hash: the readers hand each word, with its
// place in the text, to its owner in batches, and each owner counts its
// words in a tree of its own. The owners then settle the tree together
// into the tree of the whole text, as if it had counted every word itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/tree.h"

// A word's place in the text: its chunk's number above its order there.
// The tree's own words, counted before the chunks, are chunk 0.
constexpr int kChunkShift = 40;

// A word's occurrences as a reader hands them to the word's owner: from
// Place on, Count of them, none of them elsewhere in between.
struct OwnedWord {
  uint64_t Head;  // the length, then characters 1 to 7
  uint64_t Next;  // characters 8 to 15
  uint64_t Place;
  uint64_t Count;
};

constexpr size_t kBatchWords = 128;
// The characters of the batch's words longer than 15, one after the other.
constexpr size_t kBatchLongBytes = 2 * 1024;

struct WordBatch {
  WordBatch* Next;  // in the list the batch waits in
  size_t Sender;
  size_t Count;
  size_t LongBytes;
  OwnedWord Words[kBatchWords];
  char Long[kBatchLongBytes];
};

// A reader counts the common words itself, in a small table by hash, each
// until another word takes its place there; a word longer than 15
// characters goes to its owner at once.
constexpr int kCacheBits = 11;

struct WordCache {
  OwnedWord Words[size_t{1} << kCacheBits];  // a free one counts 0
  size_t Emptied;                            // how many EmptyCache has put into batches
};

void BeginCache(WordCache& cache);
// Counts entry's word at place, a batch of owners' taking what leaves the
// cache; the owner whose batch can take no more, or owners.
size_t CacheWord(WordCache& cache, WordBatch** batches, size_t owners, const Entry& entry, uint64_t place);
// Puts the words the cache holds into the batches, until one can take no
// more: its owner, to be called again once the batch is sent; owners once
// the cache is empty.
size_t EmptyCache(WordCache& cache, WordBatch** batches, size_t owners);

// The empty tree of owner owner of owners, holding those of tree's counted
// words it owns (ReadyForParts made tree ready); tree is only read. Alone,
// it is counted in a thread that may not touch the console.
void BeginOwner(const WordTree& tree, WordTree& own, size_t owner, size_t owners, bool alone);
// Counts the batch's words, which owner owns, each keeping its earliest
// place: a chunk's words come in their order, chunks in any order.
void CountBatch(WordTree& own, const WordBatch& batch);
// The tree's index given back once every owner has begun; its nodes stay.
void ForgetIndex(WordTree& tree);
// Then the owners settle the tree together: each counts its words by their
// first character; the words are put into one room, each owner its own
// where each character's words go, and each character's words are sorted
// apart, by any owner; then the tree links them.
struct SortItem;
constexpr size_t kFirstChars = 256;
void CountFirstChars(const WordTree& own, size_t* counts);
SortItem* TakeSortRoom(size_t n);
// The owner's words, those of first character c from next[c] on; its
// index is given back.
void PlaceOwnWords(WordTree& own, SortItem* items, size_t* next);
// Sorts the n items from from on, which share their first shared
// characters; alone, in a thread that may not touch the console.
void SortSharedRange(SortItem* items, size_t from, size_t n, unsigned shared, bool alone);
// Puts those n items in order of their next character, those that share it
// in any order; counts[c] tells how many have character c there.
void SplitSharedRange(SortItem* items, size_t from, size_t n, unsigned shared, size_t* counts);
// Then each owner links its share of the sorted words, the count shares in
// order (kept apart: tree/sorting.h); the tree is settled from them, the
// owners' nodes become its own and the owners are given back.
// A share linked as a tree of its own: its root and right spine, from the
// root down, are the places kept.
struct LinkedBlock {
  size_t* Places;
  size_t Spine;
  size_t SpineRoom;
};
void LinkShare(SortItem* items, size_t n, size_t share, size_t count, LinkedBlock& block, bool alone);
void SettleOwners(WordTree& tree, WordTree* owners, size_t count, SortItem* items, size_t n, LinkedBlock* shares);
