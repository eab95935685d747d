// The word tree: search, insertion, counts and the shape it grows into.
#include "tree/tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/trees.h"

namespace {

// Behind the word the buffer holds what an earlier, longer word left there,
// as the programs' reused word buffer does.
Entry MakeEntry(std::string_view word, uint64_t count = 0) {
  Entry e;
  std::memset(e.Word.Chars, 'Z', sizeof e.Word.Chars);
  AssignString(e.Word, word);
  e.Count = count;
  return e;
}

void Insert(WordTree& t, std::string_view word) { InsertEntry(t, MakeEntry(word)); }
Link Find(Link node, std::string_view word) { return FindEntry(node, MakeEntry(word)); }
std::string WordOf(Link n) { return n == nullptr ? "<nil>" : std::string(View(n->Entry.Word)); }

TEST(WordTree, EmptyTreeFindsNothing) {
  WordTree& t = NewTree();
  EXPECT_EQ(t.Root, nullptr);
  for (const char* w : {"", "A", "GATO", "ZZZ"}) EXPECT_EQ(Find(t.Root, w), nullptr) << w;
}

TEST(WordTree, FirstWordBecomesTheRoot) {
  WordTree& t = NewTree();
  Insert(t, "GATO");
  ASSERT_NE(t.Root, nullptr);
  EXPECT_EQ(WordOf(t.Root), "GATO");
  EXPECT_EQ(t.Root->Entry.Count, 1u);
  EXPECT_EQ(t.Root->Parent, nullptr);
  EXPECT_EQ(t.Root->Left, nullptr);
  EXPECT_EQ(t.Root->Right, nullptr);
  EXPECT_EQ(Find(t.Root, "GATO"), t.Root);
  EXPECT_EQ(Find(t.Root, "GAT"), nullptr);
  EXPECT_EQ(Find(t.Root, "GATOS"), nullptr);
}

TEST(WordTree, SentenceExample) {
  WordTree& t = NewTree();
  for (const char* w : {"O", "GATO", "E", "O", "RATO"}) Insert(t, w);
  Link o = t.Root;
  ASSERT_EQ(WordOf(o), "O");
  EXPECT_EQ(o->Entry.Count, 2u);
  EXPECT_EQ(o->Parent, nullptr);
  Link gato = o->Left;
  Link rato = o->Right;
  ASSERT_EQ(WordOf(gato), "GATO");
  ASSERT_EQ(WordOf(rato), "RATO");
  Link e = gato->Left;
  ASSERT_EQ(WordOf(e), "E");
  EXPECT_EQ(gato->Right, nullptr);
  EXPECT_EQ(e->Left, nullptr);
  EXPECT_EQ(e->Right, nullptr);
  EXPECT_EQ(rato->Left, nullptr);
  EXPECT_EQ(rato->Right, nullptr);
  for (Link n : {gato, rato, e}) EXPECT_EQ(n->Entry.Count, 1u) << WordOf(n);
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
  WordTree& abcFirst = NewTree();
  Insert(abcFirst, "ABC");
  Insert(abcFirst, "AB");
  EXPECT_EQ(WordOf(abcFirst.Root), "ABC");
  EXPECT_EQ(WordOf(abcFirst.Root->Left), "AB");
  EXPECT_EQ(abcFirst.Root->Right, nullptr);

  WordTree& abFirst = NewTree();
  Insert(abFirst, "AB");
  Insert(abFirst, "ABC");
  EXPECT_EQ(WordOf(abFirst.Root), "AB");
  EXPECT_EQ(WordOf(abFirst.Root->Right), "ABC");
  EXPECT_EQ(abFirst.Root->Left, nullptr);
  EXPECT_EQ(abFirst.Root->Right->Parent, abFirst.Root);
}

TEST(WordTree, DigitsBeforeLettersBeforeUnderscore) {
  WordTree& t = NewTree();
  for (const char* w : {"AB", "A_", "A1"}) Insert(t, w);
  EXPECT_EQ(WordOf(t.Root), "AB");
  EXPECT_EQ(WordOf(t.Root->Left), "A1");
  EXPECT_EQ(WordOf(t.Root->Right), "A_");

  WordTree& u = NewTree();
  for (const char* w : {"A1", "A_", "AB"}) Insert(u, w);
  EXPECT_EQ(WordOf(u.Root->Right), "A_");
  EXPECT_EQ(WordOf(u.Root->Right->Left), "AB");
}

TEST(WordTree, EmptyWordSortsBeforeEveryOther) {
  WordTree& t = NewTree();
  for (const char* w : {"B", "", "A", ""}) Insert(t, w);
  Link empty = t.Root->Left;
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Entry.Word.Length, 0);
  EXPECT_EQ(empty->Entry.Count, 2u);
  EXPECT_EQ(WordOf(empty->Right), "A");
  EXPECT_EQ(Find(t.Root, ""), empty);
}

TEST(WordTree, LongWordsKeptWhole) {
  const std::string base(254, 'K');
  WordTree& t = NewTree();
  for (const std::string& w : {base + "M", base + "A", base, base + "M"}) Insert(t, w);
  EXPECT_EQ(WordOf(t.Root), base + "M");
  EXPECT_EQ(t.Root->Entry.Count, 2u);
  EXPECT_EQ(WordOf(t.Root->Left), base + "A");
  EXPECT_EQ(WordOf(t.Root->Left->Left), base);
  EXPECT_EQ(t.Root->Left->Left->Entry.Word.Length, 254);
  EXPECT_EQ(t.Root->Entry.Word.Length, 255);
}

TEST(WordTree, NewNodeCountsOneWhateverTheEntryCarries) {
  WordTree& t = NewTree();
  Entry e = MakeEntry("GATO", 99);
  InsertEntry(t, e);
  EXPECT_EQ(t.Root->Entry.Count, 1u);
  EXPECT_EQ(e.Count, 99u);
  InsertEntry(t, MakeEntry("GATO", 1000));
  EXPECT_EQ(t.Root->Entry.Count, 2u);
  InsertEntry(t, MakeEntry("RATO", 0));
  EXPECT_EQ(t.Root->Right->Entry.Count, 1u);
}

TEST(WordTree, CountsBeyondSixteenBits) {
  WordTree& t = NewTree();
  Insert(t, "M");
  for (int i = 0; i < 100000; ++i) Insert(t, "UM");
  Insert(t, "A");
  EXPECT_EQ(WordOf(t.Root->Right), "UM");
  EXPECT_EQ(t.Root->Right->Entry.Count, 100000u);
  EXPECT_EQ(t.Root->Right->Left, nullptr);
  EXPECT_EQ(t.Root->Right->Right, nullptr);
  EXPECT_EQ(t.Root->Entry.Count, 1u);
  EXPECT_EQ(t.Root->Left->Entry.Count, 1u);
}

std::string Numbered(const char* prefix, int i) {
  char w[16];
  std::snprintf(w, sizeof w, "%s%05d", prefix, i);
  return w;
}

// The index keeps its own copy of each count; the node must hold the same
// at once, across the index's growth, also for long words that share their
// first 15 characters and differ only further on.
TEST(WordTree, EveryCountIsInItsNodeAtOnce) {
  const std::string shared(15, 'L');
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    words.push_back(Numbered("W", i));
    words.push_back(shared + Numbered("", i));
  }
  WordTree& t = NewTree();
  for (uint64_t round = 1; round <= 4; ++round) {
    for (const std::string& w : words) {
      Insert(t, w);
      Link n = Find(t.Root, w);
      ASSERT_NE(n, nullptr) << w;
      ASSERT_EQ(n->Entry.Count, round) << w;
    }
  }
}

TEST(WordTreeSlow, AscendingWordsBuildAChain) {
  const int n = 30000;
  WordTree& t = NewTree();
  for (int i = 0; i < n; ++i) Insert(t, Numbered("W", i));
  Link p = t.Root;
  Link parent = nullptr;
  for (int i = 0; i < n; ++i) {
    ASSERT_NE(p, nullptr) << "chain ends at " << i;
    ASSERT_EQ(WordOf(p), Numbered("W", i));
    ASSERT_EQ(p->Left, nullptr) << i;
    ASSERT_EQ(p->Parent, parent) << i;
    parent = p;
    p = p->Right;
  }
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Find(t.Root, Numbered("W", n - 1)), parent);
  EXPECT_EQ(Find(t.Root, Numbered("W", n)), nullptr);
  // Counting the deepest word again changes nothing in the shape.
  Insert(t, Numbered("W", n - 1));
  EXPECT_EQ(parent->Entry.Count, 2u);
  EXPECT_EQ(parent->Right, nullptr);
}

TEST(WordTree, DescendingWordsBuildALeftChain) {
  const int n = 5000;
  WordTree& t = NewTree();
  for (int i = n - 1; i >= 0; --i) Insert(t, Numbered("W", i));
  Link p = t.Root;
  for (int i = n - 1; i >= 0; --i) {
    ASSERT_EQ(WordOf(p), Numbered("W", i));
    ASSERT_EQ(p->Right, nullptr);
    p = p->Left;
  }
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Find(t.Root, Numbered("W", 0))->Entry.Count, 1u);
}

// Plain unbalanced insertion, restated for comparison.
struct PlainNode {
  std::string Word;
  uint64_t Count;
  int Parent, Left, Right;
};

struct PlainTree {
  std::vector<PlainNode> Nodes;
  int Root = -1;
};

void PlainInsert(PlainTree& t, const std::string& w) {
  int parent = -1;
  bool right = false;
  for (int p = t.Root; p >= 0; p = right ? t.Nodes[p].Right : t.Nodes[p].Left) {
    int c = w.compare(t.Nodes[p].Word);
    if (c == 0) {
      ++t.Nodes[p].Count;
      return;
    }
    parent = p;
    right = c > 0;
  }
  int id = static_cast<int>(t.Nodes.size());
  t.Nodes.push_back({w, 1, parent, -1, -1});
  if (parent < 0) {
    t.Root = id;
  } else if (right) {
    t.Nodes[parent].Right = id;
  } else {
    t.Nodes[parent].Left = id;
  }
}

// Walks both trees side by side and stops at the first difference.
void ExpectSameShape(const WordTree& tree, const PlainTree& plain) {
  std::vector<std::pair<Link, int>> stack = {{tree.Root, plain.Root}};
  std::vector<std::pair<Link, int>> parents = {{nullptr, -1}};
  size_t nodes = 0;
  while (!stack.empty()) {
    auto [n, p] = stack.back();
    auto [np, pp] = parents.back();
    stack.pop_back();
    parents.pop_back();
    ASSERT_EQ(n == nullptr, p < 0) << "where plain insertion has " << (p < 0 ? "<nil>" : plain.Nodes[p].Word);
    if (n == nullptr) continue;
    ++nodes;
    const PlainNode& q = plain.Nodes[p];
    ASSERT_EQ(WordOf(n), q.Word);
    ASSERT_EQ(n->Entry.Count, q.Count) << q.Word;
    ASSERT_EQ(n->Parent, np) << q.Word;
    ASSERT_EQ(q.Parent, pp);
    stack.push_back({n->Left, q.Left});
    parents.push_back({n, p});
    stack.push_back({n->Right, q.Right});
    parents.push_back({n, p});
  }
  EXPECT_EQ(nodes, plain.Nodes.size());
}

TEST(WordTree, ShapeIsThatOfPlainInsertion) {
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  // Shared beginnings of many lengths, so that words also differ late.
  const std::string prefixes[] = {"",
                                  "ABCDEFG",
                                  "ABCDEFGH",
                                  "ABCDEFGHI",
                                  "PALAVRA_LONGA_1",
                                  "PALAVRA_LONGA_12",
                                  "PALAVRA_LONGA_123",
                                  "PALAVRA_LONGA_1234567890_ABCDEFGHIJKLMNO",
                                  std::string(250, 'W')};
  uint32_t x = 99;
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 4000; ++i) {
    std::string w = prefixes[i % 2 == 0 ? 0 : next(std::size(prefixes))];
    w.push_back(alphabet[next(26)]);
    for (uint32_t len = next(w.size() > 1 ? 4 : 7); len > 0; --len) w.push_back(alphabet[next(sizeof alphabet - 1)]);
    vocabulary.push_back(w.substr(0, 255));
  }
  WordTree& t = NewTree();
  PlainTree plain;
  // One buffer for every word, each written over the one before.
  static Entry buffer;
  for (int i = 0; i < 30000; ++i) {
    // Small indices far more often, so that many words repeat.
    uint32_t a = next(static_cast<uint32_t>(vocabulary.size()));
    const std::string& w = vocabulary[next(a + 1)];
    AssignString(buffer.Word, w);
    InsertEntry(t, buffer);
    PlainInsert(plain, w);
  }
  ASSERT_GT(plain.Nodes.size(), 2000u);
  ExpectSameShape(t, plain);
  for (const PlainNode& q : plain.Nodes) {
    AssignString(buffer.Word, q.Word);
    Link n = FindEntry(t.Root, buffer);
    ASSERT_NE(n, nullptr) << q.Word;
    ASSERT_EQ(n->Entry.Count, q.Count) << q.Word;
  }
  for (const char* missing : {"NOT_IN_1T", "ABCDEFGH", "PALAVRA_LONGA_12", "", "A"}) {
    bool known = false;
    for (const PlainNode& q : plain.Nodes) known = known || q.Word == missing;
    if (!known) {
      EXPECT_EQ(Find(t.Root, missing), nullptr) << missing;
    }
  }
}

}  // namespace
