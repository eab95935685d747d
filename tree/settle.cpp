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

// In place, one byte of the key at a time from the first (each range's
// items put into 256 buckets by swaps), small ranges by comparison. The
// ranges still to sort wait on a stack of their own: at most 255 from each
// of the 16 depths.
}  // namespace

void SortItems(SortItem* items, size_t n, unsigned depth, bool alone) {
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
      if (!alone) CheckBreak();
    }
    SortItem* first = items + r.First;
    if (r.Count < kSmallRange || r.Depth == 16) {
      std::sort(first, first + r.Count, [](const SortItem& a, const SortItem& b) { return Before(a, b); });
      continue;
    }
    size_t counts[256] = {};
    for (size_t i = 0; i < r.Count; ++i) ++counts[ByteAt(first[i], r.Depth)];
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
        unsigned to = ByteAt(item, r.Depth);
        while (to != b) {
          std::swap(item, first[next[to]++]);
          to = ByteAt(item, r.Depth);
        }
        first[next[b]++] = item;
      }
    }
    for (unsigned b = 0; b < 256; ++b) {
      if (counts[b] > 1) pending[waiting++] = Range{r.First + end[b] - counts[b], counts[b], r.Depth + 1};
    }
  }
  std::free(pending);
}

namespace {

// The places of the items on the right spine, from the root down.
struct Spine {
  size_t* Places;
  size_t Count;
  size_t Capacity;
};

void Push(Spine& s, size_t place) {
  if (s.Count == s.Capacity) {
    s.Capacity = s.Capacity == 0 ? 64 : s.Capacity * 2;
    s.Places = static_cast<size_t*>(ResizeBlock(s.Places, s.Capacity * sizeof(size_t)));
  }
  s.Places[s.Count++] = place;
}

}  // namespace

void SettleTree(WordTree& tree) {
  CountWaitingWords(*tree.Counter);
  WordIndex& index = tree.Counter->Index;
  if (index.Slots == nullptr) return;
  char* storage = reinterpret_cast<char*>(index.Slots);
  size_t n = 0;
  for (size_t i = 0; i <= index.Mask; ++i) {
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
void LinkSorted(WordTree& tree, SortItem* items, size_t n) {
  static_assert(sizeof(Placed) == sizeof(SortItem));
  Placed* placed = reinterpret_cast<Placed*>(items);
  // The new node takes the right subtree of the lowest node on the spine
  // that came earlier than it, and the part of the spine below that one as
  // its left subtree.
  Spine spine{};
  for (size_t k = 0; k < n; ++k) {
    CheckBreakEvery(k);
    // The nodes lie in order of first occurrence, not of their words.
    if (k + kAhead < n) __builtin_prefetch(items[k + kAhead].Node);
    Link node = items[k].Node;
    uint64_t number = node->First;
    node->Count = items[k].Count;
    size_t below = kNoPlace;
    while (spine.Count > 0 && placed[spine.Places[spine.Count - 1]].First > number) below = spine.Places[--spine.Count];
    size_t above = spine.Count > 0 ? spine.Places[spine.Count - 1] : kNoPlace;
    node->Left = below == kNoPlace ? nullptr : placed[below].Node;
    node->Right = nullptr;
    node->Parent = above == kNoPlace ? nullptr : placed[above].Node;
    if (below != kNoPlace) placed[below].Node->Parent = node;
    if (above != kNoPlace) {
      placed[above].Node->Right = node;
      placed[above].Right = k;
    } else {
      tree.Root = node;
    }
    placed[k] = Placed{node, below, kNoPlace, number};
    Push(spine, k);
  }
  std::free(spine.Places);
  tree.Ascending = placed;
  tree.NodeCount = n;
}
