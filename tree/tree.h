// The word tree: an unbalanced binary search tree of words and their counts,
// shaped by the order in which distinct words first occur, and its listings.
//
// A tree is filled, then settled, then read:
//   - InitTree empties it; then InsertEntry counts every word. Meanwhile
//     only InsertEntry may be called: the words are counted in the tree's
//     index, and Root, the nodes' links and their Counts are not set yet.
//   - SettleTree, once, links the nodes into the very tree that plain
//     insertion in order of first occurrence builds: the same nodes, the
//     same shape, the same Parent, and every Count exact.
//   - After it the tree is only read: FindEntry and the listings. InsertEntry
//     is not called again.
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
  Node* Parent;  // the node it hangs under; nil for the root; never read
  Node* Left;
  Node* Right;
  // The word's count; until the tree is settled, the node's number in
  // order of first occurrence, from 0.
  uint64_t Count;
  uint8_t Length;
  char Chars[];  // Length characters
};

using Link = Node*;

inline std::string_view WordOf(const Node& node) { return {node.Chars, node.Length}; }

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
  size_t Mask;       // the number of slots, a power of two, less one
  int Shift;         // 64 less the bits of a slot's number
  size_t Used;
};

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

struct WordTree {
  Link Root;
  // Once the tree is settled: every node, in ascending order of its word.
  Link* Ascending;
  size_t NodeCount;
  WordIndex Index;
  NodePool Pool;
  WordQueue Queue;
};

void InitTree(WordTree& tree);
// Sizes the index for a text of that many bytes (0 when not known), before
// the first InsertEntry: the common texts need no growing of it.
void ExpectText(WordTree& tree, uint64_t bytes);
// Counts one occurrence of entry's word; its Count is not used.
void InsertEntry(WordTree& tree, const Entry& entry);
// Links the counted words into the tree, gives every node its Count and
// lists the nodes in Ascending; the index goes back to the heap.
void SettleTree(WordTree& tree);
// The node of the subtree whose word equals entry's, or nil.
Link FindEntry(Link node, const Entry& entry);
// Gives the nodes and the index back to the heap and empties the tree. The
// programs keep their tree to the end; tools that build many trees use it.
void ReleaseTree(WordTree& tree);

// "WORD - COUNT" lines of the subtree of node, through the console: in
// pre-order indented by one blank per level, in ascending order, and in
// ascending order without the words counted once. The last two take the
// order from the settled tree that node belongs to.
void ListPreOrder(Link node, int64_t depth);
void ListInOrder(const WordTree& tree, Link node);
void ListRepeated(const WordTree& tree, Link node);
