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
#include "tree/sorting.h"
#include "tree/tree.h"

namespace {

// How many items ahead the linking pass fetches their nodes.
constexpr size_t kAhead = 8;

// Ctrl-Break is looked for once in kBreakEvery steps of each pass (a step
// of the sort being an item placed or a range sorted by comparison).

bool Before(const SortItem& a, const SortItem& b) {
  if (a.High != b.High) return a.High < b.High;
  if (a.Low != b.Low) return a.Low < b.Low;
  return WordOf(*a.Node) < WordOf(*b.Node);
}

// The key's byte at depth 0 to 15, the first character first.
unsigned ByteAt(const SortItem& item, unsigned depth) {
  uint64_t half = depth < 8 ? item.High : item.Low;
  return static_cast<unsigned>(half >> (56 - 8 * (depth & 7))) & 0xff;
}

// Below this many items a range is sorted by comparison.
constexpr size_t kSmallRange = 64;

struct Range {
  size_t First;
  size_t Count;
  unsigned Depth;
};

}  // namespace

void SplitItems(SortItem* first, size_t n, unsigned depth, size_t* counts) {
  std::fill(counts, counts + 256, size_t{0});
  for (size_t i = 0; i < n; ++i) ++counts[ByteAt(first[i], depth)];
  size_t next[256];
  size_t end[256];
  size_t at = 0;
  for (unsigned b = 0; b < 256; ++b) {
    next[b] = at;
    at += counts[b];
    end[b] = at;
  }
  for (unsigned b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      SortItem item = first[next[b]];
      unsigned to = ByteAt(item, depth);
      while (to != b) {
        std::swap(item, first[next[to]++]);
        to = ByteAt(item, depth);
      }
      first[next[b]++] = item;
    }
  }
}

// In place, one byte of the key at a time from the first (each range's
// items put into 256 buckets by swaps), small ranges by comparison. The
// ranges still to sort wait on a stack of their own: at most 255 from each
// of the 16 depths.

void SortItems(SortItem* items, size_t n, unsigned depth, bool offConsole) {
  constexpr size_t kMostPending = 16 * 255 + 1;
  Range* pending = static_cast<Range*>(AllocateBlock(kMostPending * sizeof(Range)));
  size_t waiting = 0;
  pending[waiting++] = Range{0, n, depth};
  size_t steps = 0;
  while (waiting > 0) {
    Range r = pending[--waiting];
    steps += r.Count;
    if (steps >= kBreakEvery) {
      steps = 0;
      if (!offConsole) CheckBreak();
    }
    SortItem* first = items + r.First;
    if (r.Count < kSmallRange || r.Depth == 16) {
      std::sort(first, first + r.Count, [](const SortItem& a, const SortItem& b) { return Before(a, b); });
      continue;
    }
    size_t counts[256];
    SplitItems(first, r.Count, r.Depth, counts);
    size_t end = r.First;
    for (unsigned b = 0; b < 256; ++b) {
      end += counts[b];
      if (counts[b] > 1) pending[waiting++] = Range{end - counts[b], counts[b], r.Depth + 1};
    }
  }
  std::free(pending);
}

namespace {

void Push(LinkedBlock& block, size_t place) {
  if (block.Spine == block.SpineRoom) {
    block.SpineRoom = block.SpineRoom == 0 ? 64 : block.SpineRoom * 2;
    block.Places = static_cast<size_t*>(ResizeBlock(block.Places, block.SpineRoom * sizeof(size_t)));
  }
  block.Places[block.Spine++] = place;
}

// Links child (or none) below parent on the left or the right, as a node
// and as a place.
void LinkLeft(Placed* placed, size_t parent, size_t child) {
  placed[parent].Left = child;
  placed[parent].Node->Left = child == kNoPlace ? nullptr : placed[child].Node;
  if (child != kNoPlace) placed[child].Node->Parent = placed[parent].Node;
}

void LinkRight(Placed* placed, size_t parent, size_t child) {
  placed[parent].Right = child;
  placed[parent].Node->Right = child == kNoPlace ? nullptr : placed[child].Node;
  if (child != kNoPlace) placed[child].Node->Parent = placed[parent].Node;
}

// The tree of the blocks so far (its right spine in tree) and the next
// block's, whose words all come after its words: the next block's root
// goes below the tree's lowest spine node that came earlier, and the rest
// of the tree's spine and the next block's left spine are merged below it
// in order of first occurrence, as insertion would have hung them.
void Join(Placed* placed, LinkedBlock& tree, const LinkedBlock& next) {
  size_t root = next.Places[0];
  size_t kept = tree.Spine;
  while (kept > 0 && placed[tree.Places[kept - 1]].First > placed[root].First) --kept;
  if (kept > 0) {
    LinkRight(placed, tree.Places[kept - 1], root);
  } else {
    placed[root].Node->Parent = nullptr;
  }
  size_t last = root;  // the merged chain's last node, and its side
  bool fromNext = true;
  size_t fromTree = kept;
  size_t left = placed[root].Left;
  while (fromTree < tree.Spine && left != kNoPlace) {
    size_t node = tree.Places[fromTree];
    bool takeTree = placed[node].First < placed[left].First;
    if (!takeTree) node = left;
    if (fromNext) {
      LinkLeft(placed, last, node);
    } else {
      LinkRight(placed, last, node);
    }
    if (takeTree) {
      ++fromTree;
    } else {
      left = placed[left].Left;
    }
    last = node;
    fromNext = !takeTree;
  }
  size_t rest = fromTree < tree.Spine ? tree.Places[fromTree] : left;
  if (fromNext) {
    LinkLeft(placed, last, rest);
  } else {
    LinkRight(placed, last, rest);
  }
  tree.Spine = kept;
  for (size_t k = 0; k < next.Spine; ++k) Push(tree, next.Places[k]);
}

}  // namespace

void SettleTree(WordTree& tree) {
  CountWaitingWords(*tree.Counter);
  WordIndex& index = tree.Counter->Index;
  if (index.Slots == nullptr) return;
  char* storage = reinterpret_cast<char*>(index.Slots);
  size_t n = 0;
  for (size_t i = 0; i < index.Size; ++i) {
    CheckBreakEvery(i);
    IndexSlot slot;
    std::memcpy(&slot, storage + i * sizeof slot, sizeof slot);
    if (slot.Node == nullptr) continue;
    SortItem item = MakeItem(slot);
    std::memcpy(storage + n++ * sizeof item, &item, sizeof item);
  }
  index = WordIndex{};
  SortItem* items = reinterpret_cast<SortItem*>(storage);
  SortItems(items, n, 0, false);
  LinkSorted(tree, items, n);
}

// Each item becomes a placed node where it lies, as it is linked.
void LinkBlock(SortItem* items, size_t from, size_t to, LinkedBlock& block, bool offConsole) {
  static_assert(sizeof(Placed) == sizeof(SortItem));
  Placed* placed = reinterpret_cast<Placed*>(items);
  block = LinkedBlock{};
  // The new node takes the right subtree of the lowest node on the spine
  // that came earlier than it, and the part of the spine below that one as
  // its left subtree.
  for (size_t k = from; k < to; ++k) {
    if (!offConsole) CheckBreakEvery(k);
    // The nodes lie in order of first occurrence, not of their words.
    if (k + kAhead < to) __builtin_prefetch(items[k + kAhead].Node);
    Link node = items[k].Node;
    uint64_t number = node->First;
    node->Count = items[k].Count;
    size_t below = kNoPlace;
    while (block.Spine > 0 && placed[block.Places[block.Spine - 1]].First > number) {
      below = block.Places[--block.Spine];
    }
    size_t above = block.Spine > 0 ? block.Places[block.Spine - 1] : kNoPlace;
    node->Left = below == kNoPlace ? nullptr : placed[below].Node;
    node->Right = nullptr;
    node->Parent = above == kNoPlace ? nullptr : placed[above].Node;
    if (below != kNoPlace) placed[below].Node->Parent = node;
    if (above != kNoPlace) {
      placed[above].Node->Right = node;
      placed[above].Right = k;
    }
    placed[k] = Placed{node, below, kNoPlace, number};
    Push(block, k);
  }
}

void JoinBlocks(WordTree& tree, SortItem* items, size_t n, LinkedBlock* blocks, size_t count) {
  Placed* placed = reinterpret_cast<Placed*>(items);
  size_t first = 0;
  while (first < count && blocks[first].Spine == 0) ++first;
  for (size_t b = first + 1; b < count; ++b) {
    if (blocks[b].Spine > 0) Join(placed, blocks[first], blocks[b]);
  }
  tree.Root = first < count ? placed[blocks[first].Places[0]].Node : nullptr;
  for (size_t b = 0; b < count; ++b) std::free(blocks[b].Places);
  // The index's slots beyond the words go back to the heap.
  tree.Ascending = n > 0 ? static_cast<Placed*>(ResizeBlock(placed, n * sizeof(Placed))) : placed;
  tree.NodeCount = n;
}

void LinkSorted(WordTree& tree, SortItem* items, size_t n) {
  LinkedBlock block;
  LinkBlock(items, 0, n, block, false);
  JoinBlocks(tree, items, n, &block, 1);
}
