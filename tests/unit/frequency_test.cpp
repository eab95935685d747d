// The order by count of a settled tree and its totals, against a stable
// sort of the words by count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/lcg.h"
#include "tests/unit/trees.h"
#include "tree/tree.h"

namespace {

using Counted = std::vector<std::pair<std::string, uint64_t>>;

// counts: word -> count, inserted in a shuffled order of first occurrence.
WordTree& TreeCounting(const std::map<std::string, uint64_t>& counts, uint32_t seed) {
  std::vector<std::string> words;
  for (const auto& [w, c] : counts) words.push_back(w);
  Lcg r{seed};
  // The map hands the words over in byte order, so this shuffle, which swaps each place from the
  // last down with one not above it, keeps insertion from following the order that ties are
  // expected in. The seed fixes the result, so a failure repeats.
  for (size_t i = words.size(); i > 1; --i) std::swap(words[i - 1], words[r.Below(i)]);
  WordTree& t = NewTree();
  for (const std::string& w : words) {
    for (uint64_t k = 0; k < counts.at(w); ++k) InsertWord(t, w);
  }
  SettleTree(t);
  return t;
}

// The map yields its words in byte order and the sort is stable, so equal counts stay in byte
// order: Z with 20000 comes first, then X before Y, both with 17000.
Counted ByCount(const std::map<std::string, uint64_t>& counts) {
  Counted out(counts.begin(), counts.end());
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

// The caller makes sure that n does not pass order.Length, since the nodes are read unchecked.
Counted Listed(const CountOrder& order, size_t n) {
  Counted out;
  for (size_t k = 0; k < n; ++k) out.emplace_back(std::string(WordOf(*order.Nodes[k])), order.Nodes[k]->Count);
  return out;
}

// Counts on both sides of the counting sort's largest place, equal ones
// among the largest, and many words counted once.
std::map<std::string, uint64_t> MixedCounts() {
  std::map<std::string, uint64_t> counts{{"Z", 20000}, {"Y", 17000}, {"X", 17000}, {"V", 16384},
                                         {"T", 16384}, {"U", 16383}, {"S", 16383}};
  // More of them than a sort leaves to insertion, which would keep ties.
  for (int i = 0; i < 40; ++i) counts["L" + std::to_string(i)] = 16384 + i % 3 * 300;
  Lcg r{27};
  // Below(4) / 3 is 1 only for a draw of 3, so about three words in four get a count of 1 and the
  // rest 1 to 40. A number drawn twice overwrites its entry, so the tests take the number of words
  // from counts.size().
  for (int i = 0; i < 3000; ++i) counts["W" + std::to_string(r.Below(100000))] = 1 + r.Below(4) / 3 * r.Below(40);
  return counts;
}

TEST(FrequencyTest, OrderByCountIsTheStableSortByCount) {
  std::map<std::string, uint64_t> counts = MixedCounts();
  WordTree& t = TreeCounting(counts, 5);
  Counted expected = ByCount(counts);
  // The counts fall, so the repeated words are a prefix of the list, and the first kept entries
  // hold min(kept, repeated) of them.
  size_t repeated =
      static_cast<size_t>(std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.second != 1; }));
  // A limit of 6 cuts through a tie: after Z, X and Y come 13 words counted 16984, of which L11,
  // L14 and L17 must be the ones kept.
  for (uint64_t most : {uint64_t{1}, uint64_t{3}, uint64_t{6}, uint64_t{500}, uint64_t{counts.size()},
                        uint64_t{counts.size() + 7}, UINT64_MAX}) {
    CountOrder order{};
    OrderByCount(t, most, order);
    size_t kept = std::min<uint64_t>(most, counts.size());
    ASSERT_EQ(order.Length, kept) << most;
    EXPECT_EQ(order.Repeated, std::min(kept, repeated)) << most;
    EXPECT_TRUE(Listed(order, kept) == Counted(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(kept)))
        << "the first " << most;
    ReleaseOrder(order);
  }
}

TEST(FrequencyTest, EmptyTreeAndOneWord) {
  CountOrder order{};
  OrderByCount(SettledTree({}), UINT64_MAX, order);
  EXPECT_EQ(order.Length, 0u);
  EXPECT_EQ(order.Repeated, 0u);
  ReleaseOrder(order);
  WordTree& one = SettledTree({"PALAVRA"});
  OrderByCount(one, 5, order);
  ASSERT_EQ(order.Length, 1u);
  EXPECT_EQ(order.Repeated, 0u);
  // The order points at the tree's own nodes, so the only entry is the root itself.
  EXPECT_EQ(order.Nodes[0], one.Root);
  ReleaseOrder(order);
  WordTotals totals = CountTotals(SettledTree({}));
  EXPECT_EQ(totals.Words + totals.Distinct + totals.Once, 0u);
}

TEST(FrequencyTest, TotalsCountWordsDistinctAndOnce) {
  std::map<std::string, uint64_t> counts = MixedCounts();
  WordTotals totals = CountTotals(TreeCounting(counts, 9));
  uint64_t words = 0;
  uint64_t once = 0;
  for (const auto& [w, c] : counts) {
    words += c;
    once += c == 1;
  }
  EXPECT_EQ(totals.Words, words);
  EXPECT_EQ(totals.Distinct, counts.size());
  EXPECT_EQ(totals.Once, once);
}

}  // namespace
