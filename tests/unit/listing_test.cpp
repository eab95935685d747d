// The three listings, written through the console to a file and read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/unit/plain_tree.h"
#include "tests/unit/scratch.h"
#include "tests/unit/trees.h"
#include "tree/tree.h"

namespace {

void Insert(WordTree& t, std::string_view word, int times = 1) {
  for (int i = 0; i < times; ++i) InsertWord(t, word);
}

WordTree& TreeOf(std::initializer_list<std::string_view> words) { return SettledTree(words); }

std::string Line(std::string_view word, uint64_t count, size_t blanks = 0) {
  return std::string(blanks, ' ') + std::string(word) + " - " + std::to_string(count) + "\r\n";
}

// The console is bound to a fresh file for each capture; a file, unlike a
// pipe, takes a long listing without a reader.
class ListingTest : public ScratchTest {
 protected:
  void BeginCapture() {
    path_ = PathOf("screen" + std::to_string(++captures_));
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
    BindConsole(fd_);
  }
  std::string EndCapture() {
    FlushScreen();
    close(fd_);
    return ReadWholeFile(path_);
  }
  std::string PreOrder(Link root, int64_t depth = 0) {
    BeginCapture();
    ListPreOrder(root, depth);
    return EndCapture();
  }
  std::string InOrder(const WordTree& t) { return InOrder(t, t.Root); }
  std::string InOrder(const WordTree& t, Link node) {
    BeginCapture();
    ListInOrder(t, node);
    return EndCapture();
  }
  std::string Repeated(const WordTree& t) { return Repeated(t, t.Root); }
  std::string Repeated(const WordTree& t, Link node) {
    BeginCapture();
    ListRepeated(t, node);
    return EndCapture();
  }

  std::string path_;
  int fd_ = -1;
  int captures_ = 0;
};

TEST_F(ListingTest, EmptyTreeWritesNothing) {
  WordTree& t = TreeOf({});
  EXPECT_EQ(PreOrder(t.Root), "");
  EXPECT_EQ(PreOrder(t.Root, 5), "");
  EXPECT_EQ(InOrder(t), "");
  EXPECT_EQ(Repeated(t), "");
}

TEST_F(ListingTest, OneWordCountedOnce) {
  WordTree& t = TreeOf({"GATO"});
  EXPECT_EQ(PreOrder(t.Root), Line("GATO", 1));
  EXPECT_EQ(InOrder(t), Line("GATO", 1));
  EXPECT_EQ(Repeated(t), "");
}

TEST_F(ListingTest, SentenceExample) {
  WordTree& t = TreeOf({"O", "GATO", "E", "O", "RATO"});
  EXPECT_EQ(PreOrder(t.Root), "O - 2\r\n GATO - 1\r\n  E - 1\r\n RATO - 1\r\n");
  EXPECT_EQ(InOrder(t), "E - 1\r\nGATO - 1\r\nO - 2\r\nRATO - 1\r\n");
  EXPECT_EQ(Repeated(t), "O - 2\r\n");
}

TEST_F(ListingTest, RepeatedListsWordsHangingBelowSingleOnes) {
  // M1 at the root; C2 on its left with A1 and E3 below; X1 on its right with
  // Z2 below.
  WordTree& t = TreeOf({"M", "C", "X", "A", "E", "Z", "C", "E", "E", "Z"});
  EXPECT_EQ(Repeated(t), Line("C", 2) + Line("E", 3) + Line("Z", 2));
  EXPECT_EQ(InOrder(t), Line("A", 1) + Line("C", 2) + Line("E", 3) + Line("M", 1) + Line("X", 1) + Line("Z", 2));
  EXPECT_EQ(PreOrder(t.Root),
            Line("M", 1) + Line("C", 2, 1) + Line("A", 1, 2) + Line("E", 3, 2) + Line("X", 1, 1) + Line("Z", 2, 2));

  WordTree& once = TreeOf({"M", "C", "X", "A", "E", "Z"});
  EXPECT_EQ(Repeated(once), "");
}

TEST_F(ListingTest, ByteOrderInListings) {
  WordTree& t = TreeOf({"AB", "A_", "A1", "ABC", "B", "A"});
  EXPECT_EQ(InOrder(t), Line("A", 1) + Line("A1", 1) + Line("AB", 1) + Line("ABC", 1) + Line("A_", 1) + Line("B", 1));
}

// Depth 0 or less writes no blanks; the levels below count up from it.
TEST_F(ListingTest, PreOrderFromAGivenDepth) {
  WordTree& chain = TreeOf({"A", "B", "C", "D", "E"});
  EXPECT_EQ(PreOrder(chain.Root, -2), Line("A", 1) + Line("B", 1) + Line("C", 1) + Line("D", 1, 1) + Line("E", 1, 2));
  EXPECT_EQ(PreOrder(chain.Root, -1000000), Line("A", 1) + Line("B", 1) + Line("C", 1) + Line("D", 1) + Line("E", 1));
  WordTree& t = TreeOf({"O", "GATO", "E", "O", "RATO"});
  EXPECT_EQ(PreOrder(t.Root, 3), Line("O", 2, 3) + Line("GATO", 1, 4) + Line("E", 1, 5) + Line("RATO", 1, 4));
  // A subtree listed on its own starts at the depth it is given.
  EXPECT_EQ(PreOrder(t.Root->Left, 0), Line("GATO", 1) + Line("E", 1, 1));
}

TEST_F(ListingTest, ChainIndentsOneBlankMorePerLine) {
  const int n = 2000;
  WordTree& t = NewTree();
  std::string pre, in;
  for (int i = 0; i < n; ++i) {
    char w[16];
    std::snprintf(w, sizeof w, "W%04d", i);
    Insert(t, w);
    pre += Line(w, 1, static_cast<size_t>(i));
    in += Line(w, 1);
  }
  SettleTree(t);
  std::string got = PreOrder(t.Root);
  EXPECT_EQ(got.size(), pre.size());
  EXPECT_TRUE(got == pre) << "the pre-order listing of the chain differs";
  EXPECT_TRUE(InOrder(t) == in) << "the alphabetical listing of the chain differs";
  EXPECT_EQ(Repeated(t), "");
}

TEST_F(ListingTest, CountsWrittenInFull) {
  WordTree& t = NewTree();
  Insert(t, "UM", 70000);
  Insert(t, "DOIS", 65536);
  Insert(t, "TRES", 3);
  SettleTree(t);
  EXPECT_EQ(InOrder(t), Line("DOIS", 65536) + Line("TRES", 3) + Line("UM", 70000));
  EXPECT_EQ(Repeated(t), Line("DOIS", 65536) + Line("TRES", 3) + Line("UM", 70000));
  t.Root->Count = UINT64_MAX;
  EXPECT_EQ(PreOrder(t.Root), "UM - 18446744073709551615\r\n" + Line("DOIS", 65536, 1) + Line("TRES", 3, 2));
}

TEST_F(ListingTest, LongestWordWrittenWhole) {
  const std::string w(255, 'Q');
  WordTree& t = NewTree();
  Insert(t, w, 2);
  SettleTree(t);
  EXPECT_EQ(InOrder(t), Line(w, 2));
  EXPECT_EQ(PreOrder(t.Root, 300), Line(w, 2, 300));
}

// The listings' definitions, restated recursively over the tree's links.
void PlainPreOrder(Link n, int64_t depth, std::string& out) {
  if (n == nullptr) return;
  out += Line(WordOf(*n), n->Count, depth > 0 ? static_cast<size_t>(depth) : 0);
  PlainPreOrder(n->Left, depth + 1, out);
  PlainPreOrder(n->Right, depth + 1, out);
}

TEST_F(ListingTest, RandomTreeListings) {
  uint32_t x = 5;
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  WordTree& t = NewTree();
  std::map<std::string, uint64_t> counts;
  for (int i = 0; i < 20000; ++i) {
    std::string w(1, static_cast<char>('A' + next(26)));
    for (uint32_t len = next(4); len > 0; --len) w.push_back("AEIOU_19"[next(8)]);
    Insert(t, w);
    ++counts[w];
  }
  SettleTree(t);
  std::string in, repeated;
  for (const auto& [w, c] : counts) {
    in += Line(w, c);
    if (c != 1) repeated += Line(w, c);
  }
  ASSERT_FALSE(repeated.empty());
  ASSERT_NE(repeated, in);
  EXPECT_TRUE(InOrder(t) == in);
  EXPECT_TRUE(Repeated(t) == repeated);
  std::string pre;
  PlainPreOrder(t.Root, 0, pre);
  EXPECT_TRUE(PreOrder(t.Root) == pre);
  std::string preFrom;
  PlainPreOrder(t.Root, -3, preFrom);
  EXPECT_TRUE(PreOrder(t.Root, -3) == preFrom);
}

class SettledListings : public ListingTest, public ::testing::WithParamInterface<WordKind> {};

// The listings of the settled tree are those of plain insertion.
TEST_P(SettledListings, AreThoseOfPlainInsertion) {
  std::vector<std::string> words = WordsOf(GetParam());
  PlainTree plain;
  for (const std::string& w : words) PlainInsert(plain, w);
  WordTree& t = SettledTree(words);
  EXPECT_TRUE(PreOrder(t.Root) == PlainPreOrder(plain)) << "pre-order";
  EXPECT_TRUE(PreOrder(t.Root, -2) == PlainPreOrder(plain, -2)) << "pre-order from depth -2";
  EXPECT_TRUE(InOrder(t) == PlainInOrder(plain)) << "alphabetical";
  EXPECT_TRUE(Repeated(t) == PlainInOrder(plain, true)) << "repeated";
  // Subtrees of every size, the deepest ones among them.
  for (size_t i = 1; i < plain.Nodes.size(); i += plain.Nodes.size() / 16 + 1) {
    const std::string& w = plain.Nodes[i].Word;
    Entry e;
    AssignString(e.Word, w);
    Link n = FindEntry(t.Root, e);
    ASSERT_NE(n, nullptr) << w;
    int q = static_cast<int>(i);
    ASSERT_TRUE(InOrder(t, n) == PlainInOrder(plain, false, q)) << "alphabetical below " << w;
    ASSERT_TRUE(Repeated(t, n) == PlainInOrder(plain, true, q)) << "repeated below " << w;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettledListings, ::testing::ValuesIn(kWordKinds),
                         [](const ::testing::TestParamInfo<WordKind>& info) { return NameOf(info.param); });

}  // namespace
