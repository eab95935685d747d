// Linking the counted words into the tree of plain insertion.
//
// Inserting words into an unbalanced search tree in order of first
// occurrence builds the Cartesian tree of the words: ordered by word, each
// node's number of first occurrence smaller than those below it. So the
// words are sorted once, and one pass in ascending order links each node
// below the right spine of the tree built so far.
#include <algorithm>
#include <cstdlib>

#include "tree/counting.h"
#include "tree/tree.h"

namespace {

// A word to sort: its first eight characters as a number that orders as
// they do, zeros after a shorter word, and its node.
struct SortItem {
  uint64_t Key;
  Link Node;
};

// The first eight characters of a slot's word, the first in the top byte.
uint64_t SortKey(const IndexSlot& slot) { return __builtin_bswap64(slot.Head >> 8 | slot.Next << 56); }

// Equal keys leave it to the words: they may differ further on, or in
// length, or where a zero stands after the shorter word.
bool Before(const SortItem& a, const SortItem& b) {
  if (a.Key != b.Key) return a.Key < b.Key;
  return WordOf(*a.Node) < WordOf(*b.Node);
}

}  // namespace

void SettleTree(WordTree& tree) {
  CountWaitingWords(tree);
  WordIndex& index = tree.Index;
  if (index.Slots == nullptr) return;
  SortItem* items = static_cast<SortItem*>(AllocateBlock(index.Used * sizeof(SortItem)));
  size_t n = 0;
  for (size_t i = 0; i <= index.Mask; ++i) {
    if (index.Slots[i].Node != nullptr) items[n++] = SortItem{SortKey(index.Slots[i]), index.Slots[i].Node};
  }
  std::sort(items, items + n, Before);

  // last is the node linked last, at the bottom of the right spine; the
  // spine is climbed through Parent up to the first node that came earlier
  // than the new one, whose right subtree the new node takes.
  Link last = nullptr;
  for (size_t k = 0; k < n; ++k) {
    Link node = items[k].Node;
    Link above = last;
    Link below = nullptr;
    while (above != nullptr && above->Count > node->Count) {
      below = above;
      above = above->Parent;
    }
    node->Left = below;
    node->Right = nullptr;
    node->Parent = above;
    if (below != nullptr) below->Parent = node;
    if (above != nullptr) {
      above->Right = node;
    } else {
      tree.Root = node;
    }
    last = node;
  }
  std::free(items);

  for (size_t i = 0; i <= index.Mask; ++i) {
    if (index.Slots[i].Node != nullptr) index.Slots[i].Node->Count = index.Slots[i].Count;
  }
  std::free(index.Slots);
  index = WordIndex{};
}
