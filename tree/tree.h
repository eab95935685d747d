// The word tree: an unbalanced binary search tree of words and their counts,
// shaped by the order in which distinct words first occur, and its listings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/bounded_string.h"

// Count first: it shares the node's first cache line with the start of the
// word, so that writing a count and reading a word's head touch one line.
struct Entry {
  uint64_t Count;
  BoundedString Word;
};

struct Node {
  ::Entry Entry;
  Node* Parent;  // set when attached, never read
  Node* Left;
  Node* Right;
};

using Link = Node*;

// Nodes are taken in the order in which their words first occur, from one
// small chunk and then from chunks of one huge page each: the common words,
// which come first, lie close together.
struct NodePool {
  Link Next;
  Link End;
  Link* Chunks;
  size_t ChunkCount;
};

// Finds and counts a known word without reading its node or walking the
// tree; the tree's shape does not depend on it. A slot holds the word's
// length and first 15 characters, the node, and a copy of the node's Count,
// which every count writes to the node as well.
struct IndexSlot {
  uint64_t Head;
  uint64_t Next;
  Link Node;  // nil in a free slot
  uint64_t Count;
};

struct WordIndex {
  IndexSlot* Slots;
  size_t Mask;  // the number of slots, a power of two, less one
  int Shift;    // 64 less the bits of a slot's number
  size_t Used;
};

struct WordTree {
  Link Root;
  WordIndex Index;
  NodePool Pool;
};

void InitTree(WordTree& tree);
// The node of the subtree whose word equals entry's, or nil.
Link FindEntry(Link node, const Entry& entry);
// Counts one occurrence of entry's word; its Count is not used.
void InsertEntry(WordTree& tree, const Entry& entry);
// Gives the nodes and the index back to the heap and empties the tree. The
// programs keep their tree to the end; tools that build many trees use it.
void ReleaseTree(WordTree& tree);

// "WORD - COUNT" lines through the console: in pre-order indented by one
// blank per level, in ascending order, and in ascending order without the
// words counted once.
void ListPreOrder(Link node, int64_t depth);
void ListInOrder(Link node);
void ListRepeated(Link node);
