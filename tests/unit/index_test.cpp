// The index that counts the words: its hash's key, its fullness, and words
// that meet in one probe chain.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/unit/trees.h"
#include "tree/counting.h"    // internal: the index and its hash key
#include "tree/find_entry.h"  // internal: a word looked up
#include "tree/tree.h"

namespace {

constexpr HashKey kKeyOne{0x6a09e667f3bcc909ull, 0xbb67ae8584caa73bull};
constexpr HashKey kKeyTwo{0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull};

// The index's first size has this many slots.
constexpr int kFirstSlotBits = 10;

// The key a test sets is the run's again after it.
class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CurrentHashKey(); }
  void TearDown() override { SetHashKey(saved_); }
  HashKey saved_{};
};

std::string RandomWord(std::mt19937_64& random, size_t length) {
  std::string w(length, 'A');
  for (char& c : w) c = static_cast<char>('A' + random() % 26);
  return w;
}

uint64_t TopBits(uint64_t hash, int bits) { return hash >> (64 - bits); }

// Distinct words of the given length whose hash under the current key has
// zeros in its top bits: they all want the index's first slots.
std::vector<std::string> CrowdingWords(size_t count, size_t length, int bits) {
  std::mt19937_64 random(1234);
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string w = RandomWord(random, length);
    if (TopBits(WordHash(w), bits) == 0) words.push_back(w);
  }
  return words;
}

// How far, on the average, the counted words lie from the slot their hash
// names (a word of a probe chain of k lies k - 1 slots on).
double MeanDistance(const WordTree& t) {
  const WordIndex& index = t.Counter->Index;
  uint64_t sum = 0;
  size_t used = 0;
  for (size_t i = 0; i < index.Size; ++i) {
    const IndexSlot& slot = index.Slots[i];
    if (slot.Node == nullptr) continue;
    size_t home = HomeSlot(index, WordHash(WordOf(*slot.Node)));
    sum += (i + index.Size - home) % index.Size;
    ++used;
  }
  return used == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(used);
}

WordTree& CountedTree(const std::vector<std::string>& words) {
  WordTree& t = NewTree();
  for (const std::string& w : words) InsertWord(t, w);
  CountWaitingWords(*t.Counter);
  return t;
}

TEST_F(IndexTest, WordsCrowdedUnderOneKeySpreadUnderAnother) {
  // 600 words of the shape of a crafted text (15 letters), all wanting the
  // first of the index's 1024 slots under the first key.
  SetHashKey(kKeyOne);
  std::vector<std::string> words = CrowdingWords(600, 15, kFirstSlotBits);
  WordTree& crowded = CountedTree(words);
  ASSERT_EQ(crowded.Counter->Index.Size, size_t{1} << kFirstSlotBits);
  // One chain of them all: the craft works, so the case below means something.
  EXPECT_GT(MeanDistance(crowded), 200.0);

  SetHashKey(kKeyTwo);
  WordTree& spread = CountedTree(words);
  EXPECT_LT(MeanDistance(spread), 2.0);
  size_t homes = 0;
  std::vector<bool> taken(spread.Counter->Index.Size);
  for (const std::string& w : words) {
    size_t home = HomeSlot(spread.Counter->Index, WordHash(w));
    homes += !taken[home];
    taken[home] = true;
  }
  EXPECT_GT(homes, 400u) << "distinct slots named by 600 words";
  SettleTree(spread);
  for (const std::string& w : words) {
    Entry e{};
    AssignString(e.Word, w);
    Link n = FindEntry(spread.Root, e);
    ASSERT_NE(n, nullptr) << w;
    EXPECT_EQ(n->Count, 1u) << w;
  }
}

// The top bits of the characters reach the slot too: words that differ only
// there are not confined to a few slots whatever the key.
TEST_F(IndexTest, WordsDifferingInTheirCharactersTopBitsSpread) {
  SetHashKey(kKeyOne);
  std::vector<std::string> words;
  for (unsigned a = 0; a < 64; ++a) {
    for (unsigned b = 0; b < 64; ++b) {
      std::string w = "ABCDEFGHIJKLMNO";
      w[6] = static_cast<char>(0x80 | a);   // the top byte of the first eight
      w[14] = static_cast<char>(0x80 | b);  // and of the next eight
      words.push_back(w);
    }
  }
  WordTree& t = CountedTree(words);
  EXPECT_LT(MeanDistance(t), 2.0);
}

// Drawn from the system's random bytes, odd, and once per run: a new tree
// keeps the key the words of the last one were hashed with.
TEST_F(IndexTest, TheKeyIsDrawnOncePerRun) {
  HashKey one = DrawHashKey();
  HashKey two = DrawHashKey();
  EXPECT_TRUE(one.A & one.B & two.A & two.B & 1) << "multipliers are odd";
  EXPECT_FALSE(one.A == two.A && one.B == two.B) << "two draws, one key";
  HashKey run = CurrentHashKey();
  uint64_t hash = WordHash("GATO");
  NewTree();
  EXPECT_EQ(CurrentHashKey().A, run.A);
  EXPECT_EQ(CurrentHashKey().B, run.B);
  EXPECT_EQ(WordHash("GATO"), hash);
}

// At most three quarters full after every word, and grown only when the
// next word would pass that: twice as large up to kDoublingSlots, then by
// half, so that a large vocabulary never takes more than twice its slots.
TEST_F(IndexTest, FullnessStaysWithinItsBounds) {
  WordTree& t = NewTree();
  size_t grown = 0;
  size_t byHalf = 0;
  size_t slots = 0;
  for (uint64_t i = 0; i < 1200000; ++i) {
    InsertWord(t, "W" + std::to_string(i * 7919 % 1200000));
    if (t.Counter->Index.Slots == nullptr) continue;
    size_t size = t.Counter->Index.Size;
    ASSERT_LE(t.Counter->Index.Used * 4, size * 3) << "after " << i + 1 << " words, " << size << " slots";
    if (size != slots) {
      if (slots != 0) {
        ASSERT_EQ(size, slots < kDoublingSlots ? slots * 2 : slots + slots / 2) << "grown from " << slots;
        byHalf += slots >= kDoublingSlots;
        ASSERT_GE(t.Counter->Index.Used * 4, slots * 3) << "grew before it was three quarters full";
      }
      slots = size;
      ++grown;
    }
  }
  EXPECT_GE(grown, 8u);
  EXPECT_GE(byHalf, 2u);
}

// Words whose hash under the current key has ones in its top bits: they
// want the index's last slots, and their run wraps round to its first ones.
std::vector<std::string> WrappingWords(size_t count, int bits) {
  std::mt19937_64 random(4321);
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string w = RandomWord(random, 6);
    if (TopBits(~WordHash(w), bits) == 0) words.push_back(w);
  }
  return words;
}

// An index grown from a few slots to the first size it grows by half to,
// large ones given back a run of slots at a time as their words move: every
// word keeps its count, those of a run that wraps round the index's end too.
TEST_F(IndexTest, GrowingKeepsEveryWordAndCount) {
  for (HashKey key : {kKeyOne, kKeyTwo}) {
    SetHashKey(key);
    std::vector<std::string> wrapping = WrappingWords(300, 12);
    std::unordered_map<std::string, uint64_t> expected;
    WordTree& t = NewTree();
    for (size_t i = 0; t.Counter->Index.Slots == nullptr || t.Counter->Index.Size <= kDoublingSlots; ++i) {
      std::string w = i % 300 == 0 && i / 300 < wrapping.size() ? wrapping[i / 300] : "G" + std::to_string(i);
      for (size_t k = 0; k <= i % 3; ++k) InsertWord(t, w);
      expected[w] += i % 3 + 1;
    }
    CountWaitingWords(*t.Counter);
    const WordIndex& index = t.Counter->Index;
    ASSERT_EQ(index.Size, kDoublingSlots + kDoublingSlots / 2);
    std::unordered_map<std::string, uint64_t> counted;
    for (size_t i = 0; i < index.Size; ++i) {
      if (index.Slots[i].Node != nullptr) counted[std::string(WordOf(*index.Slots[i].Node))] += index.Slots[i].Count;
    }
    EXPECT_EQ(counted.size(), expected.size());
    EXPECT_TRUE(counted == expected);
    EXPECT_EQ(index.Used, expected.size());
  }
}

// Two long words that differ only in one character from the 16th on share
// their slot's first 16 bytes; made to meet in one probe chain, each keeps
// its own count.
TEST_F(IndexTest, LongWordsDifferingLateInOneChain) {
  std::mt19937_64 random(99);
  // length, the character that differs (from 0)
  const std::pair<size_t, size_t> cases[] = {{16, 15}, {17, 15}, {17, 16}, {23, 15},  {23, 22},
                                             {24, 15}, {24, 23}, {31, 20}, {255, 15}, {255, 254}};
  for (auto [length, at] : cases) {
    std::string a = RandomWord(random, length);
    std::string b = a;
    b[at] = a[at] == 'Z' ? 'A' : static_cast<char>(a[at] + 1);
    // A key under which both want the same slot.
    do {
      SetHashKey(HashKey{random(), random()});
    } while (TopBits(WordHash(a), kFirstSlotBits) != TopBits(WordHash(b), kFirstSlotBits));
    WordTree& t = NewTree();
    // Enough words after them to let both leave the waiting queue, and to
    // come back to each while the index is the same.
    for (int i = 0; i < 3; ++i) InsertWord(t, a);
    for (int i = 0; i < 2; ++i) InsertWord(t, b);
    for (int i = 0; i < 40; ++i) InsertWord(t, i % 2 ? a : b);
    SettleTree(t);
    Entry ea{}, eb{};
    AssignString(ea.Word, a);
    AssignString(eb.Word, b);
    Link na = FindEntry(t.Root, ea);
    Link nb = FindEntry(t.Root, eb);
    ASSERT_NE(na, nullptr) << length << " " << at;
    ASSERT_NE(nb, nullptr) << length << " " << at;
    EXPECT_NE(na, nb);
    EXPECT_EQ(na->Count, 23u) << length << " " << at;
    EXPECT_EQ(nb->Count, 22u) << length << " " << at;
    EXPECT_EQ(t.NodeCount, 2u);
  }
}

}  // namespace
