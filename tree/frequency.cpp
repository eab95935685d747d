// The words of a settled tree by count, and its totals. Counts are small
// next to the vocabulary, so a counting sort over the ascending order gives
// the order by count, and keeps equal counts in that order; the few words
// counted more often than the counting sort has places for are sorted apart.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "tree/tree.h"

namespace {

// Counts from kLargeCount up share one place of the counting sort; at most
// words/kLargeCount words have them. Its table takes 128 KiB, for a while.
constexpr uint64_t kLargeCount = 16384;
// How many nodes ahead the passes fetch: the nodes lie in order of first
// occurrence, not of their words.
constexpr size_t kAhead = 16;

size_t PlaceOf(uint64_t count) { return static_cast<size_t>(count < kLargeCount ? count : kLargeCount); }

bool MoreOften(Link a, Link b) { return a->Count > b->Count || (a->Count == b->Count && WordOf(*a) < WordOf(*b)); }

}  // namespace

void OrderByCount(const WordTree& tree, uint64_t most, CountOrder& order) {
  size_t n = tree.NodeCount;
  order = CountOrder{nullptr, most < n ? static_cast<size_t>(most) : n, 0};
  if (order.Length == 0) return;
  // starts[c]: the nodes of count c, then where the next of them goes.
  auto starts = static_cast<size_t*>(AllocateBlock((kLargeCount + 1) * sizeof(size_t)));
  std::memset(starts, 0, (kLargeCount + 1) * sizeof(size_t));
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(tree.Ascending[k + kAhead].Node);
    ++starts[PlaceOf(tree.Ascending[k].Node->Count)];
  }
  size_t large = starts[kLargeCount];
  size_t ones = starts[1];
  size_t before = 0;
  for (size_t c = kLargeCount; c > 0; --c) {
    size_t these = starts[c];
    starts[c] = before;
    before += these;
  }
  // Every word of a large count is kept until they are sorted.
  size_t room = std::max(order.Length, large);
  order.Nodes = static_cast<Link*>(AllocateBlock(room * sizeof(Link)));
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(tree.Ascending[k + kAhead].Node);
    Link node = tree.Ascending[k].Node;
    size_t at = starts[PlaceOf(node->Count)]++;
    if (at < room) order.Nodes[at] = node;
  }
  std::free(starts);
  std::sort(order.Nodes, order.Nodes + large, MoreOften);
  order.Repeated = std::min(order.Length, n - ones);
}

void ReleaseOrder(CountOrder& order) {
  std::free(order.Nodes);
  order = CountOrder{};
}

WordTotals CountTotals(const WordTree& tree) {
  WordTotals totals{0, tree.NodeCount, 0};
  for (size_t k = 0; k < tree.NodeCount; ++k) {
    if (k + kAhead < tree.NodeCount) __builtin_prefetch(tree.Ascending[k + kAhead].Node);
    uint64_t count = tree.Ascending[k].Node->Count;
    totals.Words += count;
    totals.Once += count == 1;
  }
  return totals;
}
