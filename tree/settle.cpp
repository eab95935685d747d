// Linking the counted words into the tree of plain insertion, and the list
// of its nodes in ascending order.
//
// Inserting words into an unbalanced search tree in order of first
// occurrence builds the Cartesian tree of the words: ordered by word, each
// node's number of first occurrence smaller than those below it. So the
// words are sorted once, and one pass in ascending order links each node
// below the right spine of the tree built so far.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "tree/counting.h"
#include "tree/tree.h"

namespace {

// How many items ahead the linking pass fetches their nodes.
constexpr size_t kAhead = 8;

// Ctrl-Break is looked for once in this many steps of each pass (a step of
// the sort being a comparison), so that a vocabulary of millions settles
// within reach of Ctrl-C.
constexpr size_t kBreakEvery = size_t{1} << 16;

inline void CheckBreakEvery(size_t step) {
  if ((step & (kBreakEvery - 1)) == 0) CheckBreak();
}

// A word to sort: its first eight characters as a number that orders as
// they do, zeros after a shorter word; its node and its count.
struct SortItem {
  uint64_t Key;
  Link Node;
  uint64_t Count;
};

// Items take the place of the index's slots, which are larger: item k never
// reaches past slot k, so each slot is read before its place is taken.
static_assert(sizeof(SortItem) <= sizeof(IndexSlot));

// The first eight characters of a slot's word, the first in the top byte.
uint64_t SortKey(const IndexSlot& slot) { return __builtin_bswap64(slot.Head >> 8 | slot.Next << 56); }

// Equal keys leave it to the words: they may differ further on, or in
// length, or where a zero stands after the shorter word.
bool Before(const SortItem& a, const SortItem& b) {
  if (a.Key != b.Key) return a.Key < b.Key;
  return WordOf(*a.Node) < WordOf(*b.Node);
}

// The numbers of first occurrence of the nodes on the right spine, from the
// root down.
struct Spine {
  uint64_t* Numbers;
  size_t Count;
  size_t Capacity;
};

void Push(Spine& s, uint64_t number) {
  if (s.Count == s.Capacity) {
    s.Capacity = s.Capacity == 0 ? 64 : s.Capacity * 2;
    s.Numbers = static_cast<uint64_t*>(ResizeBlock(s.Numbers, s.Capacity * sizeof(uint64_t)));
  }
  s.Numbers[s.Count++] = number;
}

}  // namespace

void SettleTree(WordTree& tree) {
  CountWaitingWords(tree);
  WordIndex& index = tree.Index;
  if (index.Slots == nullptr) return;
  char* storage = reinterpret_cast<char*>(index.Slots);
  size_t n = 0;
  for (size_t i = 0; i <= index.Mask; ++i) {
    CheckBreakEvery(i);
    IndexSlot slot;
    std::memcpy(&slot, storage + i * sizeof slot, sizeof slot);
    if (slot.Node == nullptr) continue;
    SortItem item{SortKey(slot), slot.Node, slot.Count};
    std::memcpy(storage + n++ * sizeof item, &item, sizeof item);
  }
  SortItem* items = reinterpret_cast<SortItem*>(storage);
  size_t compared = 0;
  std::sort(items, items + n, [&compared](const SortItem& a, const SortItem& b) {
    CheckBreakEvery(++compared);
    return Before(a, b);
  });

  // last is the node linked last, at the bottom of the right spine; the
  // spine is climbed through Parent up to the first node that came earlier
  // than the new one, whose right subtree the new node takes.
  Spine spine{};
  Link last = nullptr;
  for (size_t k = 0; k < n; ++k) {
    CheckBreakEvery(k);
    // The nodes lie in order of first occurrence, not of their words.
    if (k + kAhead < n) __builtin_prefetch(items[k + kAhead].Node);
    Link node = items[k].Node;
    uint64_t number = node->Count;
    node->Count = items[k].Count;
    Link above = last;
    Link below = nullptr;
    while (spine.Count > 0 && spine.Numbers[spine.Count - 1] > number) {
      --spine.Count;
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
    Push(spine, number);
    last = node;
  }
  std::free(spine.Numbers);

  // The listings walk the words in this order; the nodes, in the index's
  // memory, are the sorted items made smaller.
  Link* ascending = reinterpret_cast<Link*>(storage);
  for (size_t k = 0; k < n; ++k) {
    Link node = items[k].Node;
    std::memcpy(storage + k * sizeof node, &node, sizeof node);
  }
  tree.Ascending = static_cast<Link*>(ResizeBlock(ascending, n * sizeof(Link)));
  tree.NodeCount = n;
  index = WordIndex{};
}
