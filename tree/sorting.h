// Inside the tree module: the counted words as they are sorted for settling,
// and the linking of the sorted words into the tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/counting.h"

// A word to sort: the 15 characters its slot holds as two numbers that order
// as they do (zeros after a shorter word, then its length up to 16), its node
// and its count. Equal keys are words of more than 15 characters.
struct SortItem {
  uint64_t High;
  uint64_t Low;
  Link Node;
  uint64_t Count;
};

// Items take the place of the index's slots, which are as large: item k
// never lies past slot k, so each slot is read before its place is taken.
static_assert(sizeof(SortItem) == sizeof(IndexSlot));

// The first character in the top byte of High. Where the 15 characters are
// the same (a zero among them too), the shorter word is a start of the other
// and comes first; only two words longer than 15 need their nodes.
inline SortItem MakeItem(const IndexSlot& slot) {
  uint64_t length = slot.Head & 0xff;
  return SortItem{__builtin_bswap64(slot.Head >> 8 | slot.Next << 56),
                  __builtin_bswap64(slot.Next >> 8) | (length < 16 ? length : 16), slot.Node, slot.Count};
}

// In place, from the key's byte at depth on (0 the first), the ranges of
// words that agree before it sorted apart. offConsole: in a thread that may
// not touch the console.
void SortItems(SortItem* items, size_t n, unsigned depth, bool offConsole);
// In place, the n items in order of their key's byte at depth, the words
// that agree there in any order; counts[b] tells how many have byte b.
void SplitItems(SortItem* items, size_t n, unsigned depth, size_t* counts);
// Links the n sorted words into the tree, gives every node its Count and
// lists the nodes in Ascending, in the items' memory.
void LinkSorted(WordTree& tree, SortItem* items, size_t n);
// The same in blocks, each linked apart as a tree of its own (by any
// thread; offConsole, one that may not touch the console), then joined in
// order. A block linked: its root and right spine, from the root down, are
// the places kept.
struct LinkedBlock {
  size_t* Places;
  size_t Spine;
  size_t SpineRoom;
};
void LinkBlock(SortItem* items, size_t from, size_t to, LinkedBlock& block, bool offConsole);
void JoinBlocks(WordTree& tree, SortItem* items, size_t n, LinkedBlock* blocks, size_t count);
