// The word tree: an unbalanced binary search tree of words and their counts,
// shaped by the order in which distinct words first occur, and its listings.
//
// A tree is filled, then settled, then read:
//   - InitTree makes it empty; then InsertEntry counts every word. Meanwhile
//     only InsertEntry may be called: Root, the nodes' links and their
//     Counts are not set yet.
//   - SettleTree, once, links the nodes into the very tree that plain
//     insertion in order of first occurrence builds: the same nodes, the
//     same shape, the same Parent, and every Count exact.
//   - After it the tree is only read: the listings. InsertEntry is not
//     called again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/bounded_string.h"

// What the caller hands over: a word, and a count that the tree ignores.
struct Entry {
  uint64_t Count;
  BoundedString Word;
};

// One distinct word. A node takes only the bytes its word needs: the word's
// characters end it, so nodes are reached through Links and never copied.
struct Node {
  Node* Parent;  // the node it hangs under; nil for the root
  Node* Left;
  Node* Right;
  union {
    uint64_t Count;  // once the tree is settled
    uint64_t First;  // until then: its word's place in order of first occurrence, from 0
  };
  uint8_t Length;
  char Chars[];  // Length characters
};

using Link = Node*;

inline std::string_view WordOf(const Node& node) { return {node.Chars, node.Length}; }

// The index, the nodes' memory and the words waiting to be counted: the
// tree module's own.
struct Counting;

// A node of a settled tree at its place in ascending order, and the places
// of its left and right nodes (kNoPlace for none), so that a walk of the
// tree can run ahead of the nodes it reads.
struct Placed {
  Link Node;
  size_t Left;
  size_t Right;
  uint64_t First;  // the node's number of first occurrence, while linking
};

constexpr size_t kNoPlace = SIZE_MAX;

struct WordTree {
  Link Root;
  // Once the tree is settled: every node, in ascending order of its word.
  Placed* Ascending;
  size_t NodeCount;
  Counting* Counter;
};

void InitTree(WordTree& tree);
// Counts one occurrence of entry's word; its Count is not used.
void InsertEntry(WordTree& tree, const Entry& entry);
// Links the counted words into the tree, gives every node its Count and
// lists the nodes in Ascending.
void SettleTree(WordTree& tree);
// Gives the nodes and all else back to the heap; InitTree makes the tree
// ready again. The programs keep their tree to the end; tools that build
// many trees use it.
void ReleaseTree(WordTree& tree);

// "WORD - COUNT" lines of the subtree of node of a settled tree, through the
// console: in pre-order indented by one blank per level from depth (none at
// 0 or less), in ascending order, and in ascending order without the words
// counted once.
void ListPreOrder(const WordTree& tree, Link node, int64_t depth);
void ListInOrder(const WordTree& tree, Link node);
void ListRepeated(const WordTree& tree, Link node);
// The two alphabetical listings of a large settled tree's root put
// together by threads of their own meanwhile, for ListInOrder and
// ListRepeated of the root to write as they would have written them; for a
// small tree, or any other tree or node, they list as before.
void ListAheadInThread(const WordTree& tree);

// The first Length nodes of a settled tree by count, highest first, equal
// counts in ascending order of their words; the first Repeated of them are
// counted more than once.
struct CountOrder {
  Link* Nodes;
  size_t Length;
  size_t Repeated;
};

// At most most nodes; 8 bytes a node kept, given back by ReleaseOrder.
void OrderByCount(const WordTree& tree, uint64_t most, CountOrder& order);
void ReleaseOrder(CountOrder& order);

// The listings all and repeated as chosen: the nodes in ascending order or
// in the order ByCount gives, at most Most lines, each "WORD" Between
// "COUNT" (" - " for the listings' lines, a table's separator for its rows).
struct ListingChoice {
  const CountOrder* ByCount;  // nil: ascending order
  uint64_t Most;
  std::string_view Between;
};

// Of the root of a settled tree; repeatedOnly leaves out the words counted
// once.
void ListChosen(const WordTree& tree, const ListingChoice& choice, bool repeatedOnly);
// As ListAheadInThread, the listings all and repeated that ListChosen is
// to write, either or both, put together ahead; only a choice of every line,
// or of the order by count, is put together ahead.
void ListChosenAhead(const WordTree& tree, const ListingChoice& choice, bool all, bool repeated);
// The tree in pre-order as rows of a table: "DEPTH" Between "WORD" Between
// "COUNT", the root at depth 0.
void ListPreOrderRows(const WordTree& tree, std::string_view between);

struct WordTotals {
  uint64_t Words;  // every word read
  uint64_t Distinct;
  uint64_t Once;  // the words counted once
};

WordTotals CountTotals(const WordTree& tree);
