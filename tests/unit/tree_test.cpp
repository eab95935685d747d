// The word tree: search, insertion, counts and the shape it grows into.
#include "tree/tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/plain_tree.h"
#include "tests/lib/tree_check.h"
#include "tests/unit/trees.h"
#include "tree/find_entry.h"  // internal: a word looked up

namespace {

// Builds word trees by insertion, settles them, and walks Left, Right, Parent and Count to check
// the order of words, their counts and the shape. Words go in through SettledTree, or through
// NewTree with InsertWord or InsertEntry and then SettleTree, which has to run before Root is
// read. The expected shape is that of a plain binary search tree: the first word is the root,
// later ones go left or right of it by order, and nothing is rebalanced.
Entry MakeEntry(std::string_view word, uint64_t count = 0) {
  Entry e;
  // Done before the word is put in, as it would overwrite it afterwards. Bytes that AssignString
  // leaves alone stay 'Z', so a comparison running past the word's length meets letters and not
  // zeros.
  std::memset(e.Word.Chars, 'Z', sizeof e.Word.Chars);
  AssignString(e.Word, word);
  e.Count = count;
  return e;
}

// The entry looked for has count 0 while the nodes found have other counts: only the word decides
// a match.
Link Find(Link node, std::string_view word) { return FindEntry(node, MakeEntry(word)); }
// Takes a null link too, so a missing node gives a readable mismatch instead of a crash.
std::string Named(Link n) { return n == nullptr ? "<nil>" : std::string(WordOf(*n)); }

TEST(WordTree, EmptyTreeFindsNothing) {
  WordTree& t = SettledTree({});
  EXPECT_EQ(t.Root, nullptr);
  for (const char* w : {"", "A", "GATO", "ZZZ"}) EXPECT_EQ(Find(t.Root, w), nullptr) << w;
}

TEST(WordTree, FirstWordBecomesTheRoot) {
  WordTree& t = SettledTree({"GATO"});
  ASSERT_NE(t.Root, nullptr);
  EXPECT_EQ(Named(t.Root), "GATO");
  EXPECT_EQ(t.Root->Count, 1u);
  EXPECT_EQ(t.Root->Parent, nullptr);
  EXPECT_EQ(t.Root->Left, nullptr);
  EXPECT_EQ(t.Root->Right, nullptr);
  EXPECT_EQ(Find(t.Root, "GATO"), t.Root);
  // A prefix of a stored word and a word it is a prefix of must both miss: the length counts as
  // well as the characters.
  EXPECT_EQ(Find(t.Root, "GAT"), nullptr);
  EXPECT_EQ(Find(t.Root, "GATOS"), nullptr);
}

TEST(WordTree, SentenceExample) {
  // O becomes the root, GATO goes left of it, E goes left twice, the second O only raises the
  // count, and RATO goes right.
  WordTree& t = SettledTree({"O", "GATO", "E", "O", "RATO"});
  Link o = t.Root;
  ASSERT_EQ(Named(o), "O");
  EXPECT_EQ(o->Count, 2u);
  EXPECT_EQ(o->Parent, nullptr);
  Link gato = o->Left;
  Link rato = o->Right;
  ASSERT_EQ(Named(gato), "GATO");
  ASSERT_EQ(Named(rato), "RATO");
  Link e = gato->Left;
  ASSERT_EQ(Named(e), "E");
  EXPECT_EQ(gato->Right, nullptr);
  EXPECT_EQ(e->Left, nullptr);
  EXPECT_EQ(e->Right, nullptr);
  EXPECT_EQ(rato->Left, nullptr);
  EXPECT_EQ(rato->Right, nullptr);
  for (Link n : {gato, rato, e}) EXPECT_EQ(n->Count, 1u) << Named(n);
  EXPECT_EQ(gato->Parent, o);
  EXPECT_EQ(rato->Parent, o);
  EXPECT_EQ(e->Parent, gato);
  EXPECT_EQ(Find(t.Root, "E"), e);
  EXPECT_EQ(Find(t.Root, "RATO"), rato);
  // Only the given subtree is searched.
  EXPECT_EQ(Find(gato, "E"), e);
  EXPECT_EQ(Find(gato, "RATO"), nullptr);
  EXPECT_EQ(Find(gato, "O"), nullptr);
}

TEST(WordTree, ShorterWordSortsFirst) {
  // AB equals the start of ABC and ends there, so it is the smaller one. The same two words in the
  // other order give another shape but the same ordering.
  WordTree& abcFirst = SettledTree({"ABC", "AB"});
  EXPECT_EQ(Named(abcFirst.Root), "ABC");
  EXPECT_EQ(Named(abcFirst.Root->Left), "AB");
  EXPECT_EQ(abcFirst.Root->Right, nullptr);

  WordTree& abFirst = SettledTree({"AB", "ABC"});
  EXPECT_EQ(Named(abFirst.Root), "AB");
  EXPECT_EQ(Named(abFirst.Root->Right), "ABC");
  EXPECT_EQ(abFirst.Root->Left, nullptr);
  EXPECT_EQ(abFirst.Root->Right->Parent, abFirst.Root);
}

TEST(WordTree, DigitsBeforeLettersBeforeUnderscore) {
  WordTree& t = SettledTree({"AB", "A_", "A1"});
  EXPECT_EQ(Named(t.Root), "AB");
  EXPECT_EQ(Named(t.Root->Left), "A1");
  EXPECT_EQ(Named(t.Root->Right), "A_");

  // AB is greater than A1 and so goes right, then less than A_ and so goes left: in ASCII 'B' is
  // 0x42 and '_' is 0x5F.
  WordTree& u = SettledTree({"A1", "A_", "AB"});
  EXPECT_EQ(Named(u.Root->Right), "A_");
  EXPECT_EQ(Named(u.Root->Right->Left), "AB");
}

TEST(WordTree, EmptyWordSortsBeforeEveryOther) {
  WordTree& t = SettledTree({"B", "", "A", ""});
  Link empty = t.Root->Left;
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Length, 0);
  EXPECT_EQ(empty->Count, 2u);
  EXPECT_EQ(Named(empty->Right), "A");
  EXPECT_EQ(Find(t.Root, ""), empty);
}

// A zero byte after a word is no character of it: A, A followed by a zero,
// and A followed by two zeros are three words, in that order.
TEST(WordTree, ZeroBytesAreCharacters) {
  using namespace std::string_view_literals;
  // The sv literals carry their length; as plain C strings these words would end at the first zero
  // and all be "A".
  WordTree& t = SettledTree({"A\0"sv, "A\0\0"sv, "A"sv, "A\0"sv});
  ASSERT_EQ(Named(t.Root), "A\0"sv);
  EXPECT_EQ(t.Root->Count, 2u);
  EXPECT_EQ(Named(t.Root->Left), "A"sv);
  EXPECT_EQ(Named(t.Root->Right), "A\0\0"sv);
  EXPECT_EQ(Find(t.Root, "A\0\0\0"sv), nullptr);
}

TEST(WordTree, LongWordsKeptWhole) {
  // One more character makes 255, the most a one-byte length can hold, and the two longest words
  // differ only in that last place.
  const std::string base(254, 'K');
  WordTree& t = SettledTree({base + "M", base + "A", base, base + "M"});
  EXPECT_EQ(Named(t.Root), base + "M");
  EXPECT_EQ(t.Root->Count, 2u);
  EXPECT_EQ(Named(t.Root->Left), base + "A");
  EXPECT_EQ(Named(t.Root->Left->Left), base);
  EXPECT_EQ(t.Root->Left->Left->Length, 254);
  EXPECT_EQ(t.Root->Length, 255);
}

TEST(WordTree, NewNodeCountsOneWhateverTheEntryCarries) {
  WordTree& t = NewTree();
  Entry e = MakeEntry("GATO", 99);
  InsertEntry(t, e);
  // InsertEntry leaves the caller's entry as it was.
  EXPECT_EQ(e.Count, 99u);
  SettleTree(t);
  EXPECT_EQ(t.Root->Count, 1u);

  WordTree& u = NewTree();
  InsertEntry(u, MakeEntry("GATO", 99));
  // The second insertion adds one, not its own 1000: the result is 2, neither 1099 nor 1000.
  InsertEntry(u, MakeEntry("GATO", 1000));
  InsertEntry(u, MakeEntry("RATO", 0));
  SettleTree(u);
  EXPECT_EQ(u.Root->Count, 2u);
  EXPECT_EQ(u.Root->Right->Count, 1u);
}

TEST(WordTree, CountsBeyondSixteenBits) {
  WordTree& t = NewTree();
  InsertWord(t, "M");
  // A count kept in 16 bits would wrap and end at 100000 - 65536 = 34464.
  for (int i = 0; i < 100000; ++i) InsertWord(t, "UM");
  InsertWord(t, "A");
  SettleTree(t);
  EXPECT_EQ(Named(t.Root->Right), "UM");
  EXPECT_EQ(t.Root->Right->Count, 100000u);
  EXPECT_EQ(t.Root->Right->Left, nullptr);
  EXPECT_EQ(t.Root->Right->Right, nullptr);
  EXPECT_EQ(t.Root->Count, 1u);
  EXPECT_EQ(t.Root->Left->Count, 1u);
}

// Padding to five digits makes the order of the texts that of the numbers up to 99999, W00009
// before W00010, which the chain tests rely on.
std::string Numbered(const char* prefix, int i) {
  char w[16];
  std::snprintf(w, sizeof w, "%s%05d", prefix, i);
  return w;
}

// Each word is counted in its slot of the index, which holds the first 15
// characters: words that share them, and differ only further on, keep
// counts of their own across the index's growth.
TEST(WordTree, EveryWordKeepsItsOwnCount) {
  const std::string shared(15, 'L');
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    words.push_back(Numbered("W", i));
    words.push_back(shared + Numbered("", i));
  }
  WordTree& t = NewTree();
  // Word i is counted 1 + i % 4 times, in rounds over all words.
  for (size_t round = 0; round < 4; ++round) {
    for (size_t i = 0; i < words.size(); ++i) {
      // Round 0 takes in all the words, so later rounds count words already known. Word 2, for
      // one, is inserted in rounds 0, 1 and 2, three times. Neighbouring words that share the 15
      // characters get 2 and 4, so mixed-up counts would show.
      if (round <= i % 4) InsertWord(t, words[i]);
    }
  }
  SettleTree(t);
  for (size_t i = 0; i < words.size(); ++i) {
    Link n = Find(t.Root, words[i]);
    ASSERT_NE(n, nullptr) << words[i];
    ASSERT_EQ(n->Count, 1 + i % 4) << words[i];
  }
}

TEST(WordTree, AscendingWordsBuildAChain) {
  // The words come in rising order, so the tree is as deep as it has words. It is walked in a
  // loop, as a recursion would go 30000 calls deep.
  const int n = 30000;
  WordTree& t = NewTree();
  for (int i = 0; i < n; ++i) InsertWord(t, Numbered("W", i));
  // Counting the last word again changes nothing in the shape.
  InsertWord(t, Numbered("W", n - 1));
  SettleTree(t);
  Link p = t.Root;
  Link parent = nullptr;
  for (int i = 0; i < n; ++i) {
    ASSERT_NE(p, nullptr) << "chain ends at " << i;
    ASSERT_EQ(Named(p), Numbered("W", i));
    ASSERT_EQ(p->Left, nullptr) << i;
    ASSERT_EQ(p->Parent, parent) << i;
    parent = p;
    p = p->Right;
  }
  EXPECT_EQ(p, nullptr);
  // After the loop, parent is the last node of the chain, so this search has to go down its whole
  // length.
  EXPECT_EQ(Find(t.Root, Numbered("W", n - 1)), parent);
  EXPECT_EQ(Find(t.Root, Numbered("W", n)), nullptr);
  EXPECT_EQ(parent->Count, 2u);
}

TEST(WordTree, DescendingWordsBuildALeftChain) {
  const int n = 5000;
  WordTree& t = NewTree();
  for (int i = n - 1; i >= 0; --i) InsertWord(t, Numbered("W", i));
  SettleTree(t);
  Link p = t.Root;
  for (int i = n - 1; i >= 0; --i) {
    ASSERT_EQ(Named(p), Numbered("W", i));
    ASSERT_EQ(p->Right, nullptr);
    p = p->Left;
  }
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Find(t.Root, Numbered("W", 0))->Count, 1u);
}

// Runs the comparison once for each kind of word list in kWordKinds.
class SettledShape : public ::testing::TestWithParam<WordKind> {};

// The settled tree is the one of plain insertion: nodes, shape, Parent and
// counts; and FindEntry finds exactly its words.
TEST_P(SettledShape, IsThatOfPlainInsertion) {
  std::vector<std::string> words = WordsOf(GetParam());
  // The reference tree gets the same words in the same order, since the shape depends on the order
  // of insertion.
  PlainTree plain;
  for (const std::string& w : words) PlainInsert(plain, w);
  // Guards against a word list with so few different words that any two trees would agree.
  ASSERT_GT(plain.Nodes.size(), 10u);
  WordTree& t = SettledTree(words);
  EXPECT_EQ(ShapeDifference(t, plain), "");
  EXPECT_EQ(FindDifference(t, plain), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettledShape, ::testing::ValuesIn(kWordKinds),
                         [](const ::testing::TestParamInfo<WordKind>& info) { return NameOf(info.param); });

}  // namespace
