// The three listings, written through the console to a file and read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "tests/lib/lcg.h"
#include "tests/lib/plain_tree.h"
#include "tests/unit/scratch.h"
#include "tests/unit/trees.h"
#include "tree/ahead.h"       // internal: the listings' threads held
#include "tree/find_entry.h"  // internal: a word looked up
#include "tree/tree.h"

namespace {

// The count grows by one InsertWord call at a time, so a times of 0 or less inserts nothing.
// Callers settle the tree after their last Insert and before the first listing.
void Insert(WordTree& t, std::string_view word, int times = 1) {
  for (int i = 0; i < times; ++i) InsertWord(t, word);
}

WordTree& TreeOf(std::initializer_list<std::string_view> words) { return SettledTree(words); }

// The console is bound to a fresh file for each capture; a file, unlike a
// pipe, takes a long listing without a reader.
class ListingTest : public ScratchTest {
 protected:
  void BeginCapture() {
    // The counter is raised before it is used, so the captures of one test go to screen1, screen2
    // and so on, and none overwrites another.
    path_ = PathOf("screen" + std::to_string(++captures_));
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A fatal assertion can stand only in a function that returns void, so the opening is kept
    // apart from the functions that return the text.
    ASSERT_GE(fd_, 0);
    BindConsole(fd_);
  }
  std::string EndCapture() {
    // The flush has to come before the close: text still held by the console needs the open
    // descriptor, and the file is read back only after both.
    FlushScreen();
    close(fd_);
    return ReadWholeFile(path_);
  }
  std::string PreOrder(const WordTree& t, int64_t depth = 0) { return PreOrder(t, t.Root, depth); }
  std::string PreOrder(const WordTree& t, Link node, int64_t depth) {
    BeginCapture();
    ListPreOrder(t, node, depth);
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
  EXPECT_EQ(PreOrder(t), "");
  EXPECT_EQ(PreOrder(t, 5), "");
  EXPECT_EQ(InOrder(t), "");
  EXPECT_EQ(Repeated(t), "");
}

TEST_F(ListingTest, OneWordCountedOnce) {
  WordTree& t = TreeOf({"GATO"});
  EXPECT_EQ(PreOrder(t), PlainLine("GATO", 1));
  EXPECT_EQ(InOrder(t), PlainLine("GATO", 1));
  EXPECT_EQ(Repeated(t), "");
}

TEST_F(ListingTest, SentenceExample) {
  WordTree& t = TreeOf({"O", "GATO", "E", "O", "RATO"});
  // GATO sorts before O and goes to its left, E goes left again below GATO, the second O only
  // raises the count to 2, and RATO goes right. The blanks are the depths 0, 1, 2 and 1.
  EXPECT_EQ(PreOrder(t), "O - 2\r\n GATO - 1\r\n  E - 1\r\n RATO - 1\r\n");
  EXPECT_EQ(InOrder(t), "E - 1\r\nGATO - 1\r\nO - 2\r\nRATO - 1\r\n");
  EXPECT_EQ(Repeated(t), "O - 2\r\n");
}

TEST_F(ListingTest, RepeatedListsWordsHangingBelowSingleOnes) {
  // M1 at the root; C2 on its left with A1 and E3 below; X1 on its right with
  // Z2 below.
  WordTree& t = TreeOf({"M", "C", "X", "A", "E", "Z", "C", "E", "E", "Z"});
  // M and X are counted once, yet the walk must go on through them: C and E are reached only by
  // way of M, and Z only by way of X.
  EXPECT_EQ(Repeated(t), PlainLine("C", 2) + PlainLine("E", 3) + PlainLine("Z", 2));
  EXPECT_EQ(InOrder(t), PlainLine("A", 1) + PlainLine("C", 2) + PlainLine("E", 3) + PlainLine("M", 1) +
                            PlainLine("X", 1) + PlainLine("Z", 2));
  EXPECT_EQ(PreOrder(t), PlainLine("M", 1) + PlainLine("C", 2, 1) + PlainLine("A", 1, 2) + PlainLine("E", 3, 2) +
                             PlainLine("X", 1, 1) + PlainLine("Z", 2, 2));

  WordTree& once = TreeOf({"M", "C", "X", "A", "E", "Z"});
  EXPECT_EQ(Repeated(once), "");
}

TEST_F(ListingTest, ByteOrderInListings) {
  WordTree& t = TreeOf({"AB", "A_", "A1", "ABC", "B", "A"});
  // The first differing byte decides: 1 is 31 hex, B is 42 and the underscore is 5F, so A_ comes
  // even after ABC. A word that begins another comes before it, as A before A1.
  EXPECT_EQ(InOrder(t), PlainLine("A", 1) + PlainLine("A1", 1) + PlainLine("AB", 1) + PlainLine("ABC", 1) +
                            PlainLine("A_", 1) + PlainLine("B", 1));
}

// Depth 0 or less writes no blanks; the levels below count up from it.
TEST_F(ListingTest, PreOrderFromAGivenDepth) {
  WordTree& chain = TreeOf({"A", "B", "C", "D", "E"});
  // Ascending words make a chain to the right, so the depths run -2, -1, 0, 1, 2 and only D and E
  // are indented.
  EXPECT_EQ(PreOrder(chain, -2),
            PlainLine("A", 1) + PlainLine("B", 1) + PlainLine("C", 1) + PlainLine("D", 1, 1) + PlainLine("E", 1, 2));
  EXPECT_EQ(PreOrder(chain, -1000000),
            PlainLine("A", 1) + PlainLine("B", 1) + PlainLine("C", 1) + PlainLine("D", 1) + PlainLine("E", 1));
  WordTree& t = TreeOf({"O", "GATO", "E", "O", "RATO"});
  EXPECT_EQ(PreOrder(t, 3),
            PlainLine("O", 2, 3) + PlainLine("GATO", 1, 4) + PlainLine("E", 1, 5) + PlainLine("RATO", 1, 4));
  // A subtree listed on its own starts at the depth it is given.
  EXPECT_EQ(PreOrder(t, t.Root->Left, 0), PlainLine("GATO", 1) + PlainLine("E", 1, 1));
}

TEST_F(ListingTest, ChainIndentsOneBlankMorePerLine) {
  // The blanks alone come to 0 + 1 + ... + 1999 = 1,999,000 bytes, and the 2000 lines add 11 bytes
  // each.
  const int n = 2000;
  WordTree& t = NewTree();
  std::string pre, in;
  for (int i = 0; i < n; ++i) {
    char w[16];
    // The zeros in front make byte order the same as insertion order. Without them W10 would sort
    // before W2, and the tree would not be a chain.
    std::snprintf(w, sizeof w, "W%04d", i);
    Insert(t, w);
    pre += PlainLine(w, 1, i);
    in += PlainLine(w, 1);
  }
  SettleTree(t);
  std::string got = PreOrder(t);
  EXPECT_EQ(got.size(), pre.size());
  // The texts are compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both of
  // them, about two megabytes each.
  EXPECT_TRUE(got == pre) << "the pre-order listing of the chain differs";
  EXPECT_TRUE(InOrder(t) == in) << "the alphabetical listing of the chain differs";
  EXPECT_EQ(Repeated(t), "");
}

TEST_F(ListingTest, CountsWrittenInFull) {
  WordTree& t = NewTree();
  // Both large counts need more than 16 bits: cut to 16, 70000 would be written as 4464 and 65536
  // as 0.
  Insert(t, "UM", 70000);
  Insert(t, "DOIS", 65536);
  Insert(t, "TRES", 3);
  SettleTree(t);
  EXPECT_EQ(InOrder(t), PlainLine("DOIS", 65536) + PlainLine("TRES", 3) + PlainLine("UM", 70000));
  EXPECT_EQ(Repeated(t), PlainLine("DOIS", 65536) + PlainLine("TRES", 3) + PlainLine("UM", 70000));
  // The count is set in the node itself, as no loop of insertions could reach it. It has 20
  // digits, and read as a signed number it would be -1. The listings above expect 70000, so this
  // comes after them.
  t.Root->Count = UINT64_MAX;
  EXPECT_EQ(PreOrder(t), "UM - 18446744073709551615\r\n" + PlainLine("DOIS", 65536, 1) + PlainLine("TRES", 3, 2));
}

TEST_F(ListingTest, LongestWordWrittenWhole) {
  const std::string w(255, 'Q');
  WordTree& t = NewTree();
  Insert(t, w, 2);
  SettleTree(t);
  EXPECT_EQ(InOrder(t), PlainLine(w, 2));
  // The line is 300 blanks, 255 letters and 6 bytes of count and line end, 561 in all.
  EXPECT_EQ(PreOrder(t, 300), PlainLine(w, 2, 300));
}

// A large tree's alphabetical listings put together ahead by threads are
// written as they would have been, once; again, and for a subtree, they
// are listed as before.
TEST_F(ListingTest, ListingsPutTogetherAheadAreTheSame) {
  WordTree& t = NewTree();
  Lcg r{32};
  for (int i = 0; i < 90000; ++i) {
    std::string w = "P" + std::to_string(r.Below(1000000));
    // Below(3) gives 0, 1 or 2, and the integer division makes that 0, 0 or 1, so a word is
    // inserted once or twice.
    Insert(t, w, 1 + static_cast<int>(r.Below(3)) / 2);
  }
  SettleTree(t);
  // The expected texts are taken before ListAheadInThread is called, so that they come from the
  // ordinary listings.
  std::string pre = PreOrder(t);
  std::string in = InOrder(t);
  std::string repeated = Repeated(t);
  Link sub = t.Root->Left->Right;
  std::string inBelow = InOrder(t, sub);
  // Some of the 90000 draws repeat a word, so the number of nodes is lower and has to be checked.
  ASSERT_GT(t.NodeCount, 65536u);
  ListAheadInThread(t);
  EXPECT_TRUE(InOrder(t, sub) == inBelow) << "alphabetical below a node";
  EXPECT_TRUE(PreOrder(t) == pre) << "pre-order";
  EXPECT_TRUE(InOrder(t) == in) << "alphabetical";
  EXPECT_TRUE(Repeated(t) == repeated) << "repeated";
  EXPECT_TRUE(InOrder(t) == in) << "alphabetical again";
  // Two empty texts would also compare equal, so the repeated listing must hold something.
  EXPECT_NE(repeated, "");
}

// The writing waits for the threads that put the listings together ahead:
// held until it has begun, they are done before their pieces are written.
TEST_F(ListingTest, ListingsAheadAreWaitedFor) {
  WordTree& t = NewTree();
  for (int i = 0; i < 70000; ++i) Insert(t, "W" + std::to_string(i * 7919 % 100000), 1 + i % 2);
  SettleTree(t);
  std::string in = InOrder(t);
  std::string repeated = Repeated(t);
  static std::atomic<bool> hold{true};
  static std::atomic<bool> writing{false};
  HoldListingsAhead(&hold, &writing);
  ListAheadInThread(t);
  std::thread releaser([] {
    while (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    hold = false;
  });
  std::string written = InOrder(t);
  releaser.join();
  HoldListingsAhead(nullptr, nullptr);
  EXPECT_TRUE(written == in) << "alphabetical, put together ahead";
  EXPECT_TRUE(Repeated(t) == repeated) << "repeated, put together ahead";
}

class SettledListings : public ListingTest, public ::testing::WithParamInterface<WordKind> {};

// The listings of the settled tree are those of plain insertion.
TEST_P(SettledListings, AreThoseOfPlainInsertion) {
  std::vector<std::string> words = WordsOf(GetParam());
  PlainTree plain;
  // The words go in here in the same order as into the settled tree, since the order of insertion
  // decides the shape that the pre-order listing shows.
  for (const std::string& w : words) PlainInsert(plain, w);
  WordTree& t = SettledTree(words);
  EXPECT_TRUE(PreOrder(t) == PlainPreOrder(plain)) << "pre-order";
  EXPECT_TRUE(PreOrder(t, -2) == PlainPreOrder(plain, -2)) << "pre-order from depth -2";
  EXPECT_TRUE(InOrder(t) == PlainInOrder(plain)) << "alphabetical";
  EXPECT_TRUE(Repeated(t) == PlainInOrder(plain, true)) << "repeated";
  // Subtrees of every size, the deepest ones among them.
  for (size_t i = 1; i < plain.Nodes.size(); i += plain.Nodes.size() / 16 + 1) {
    // The step of a sixteenth of the nodes plus one is never 0 and gives at most 16 rounds: 1000
    // nodes give a step of 63 and the places 1, 64, ... 946.
    const std::string& w = plain.Nodes[i].Word;
    Entry e;
    AssignString(e.Word, w);
    // The two trees have separate nodes, so the word is what leads from a place in the plain tree
    // to the matching node here.
    Link n = FindEntry(t.Root, e);
    ASSERT_NE(n, nullptr) << w;
    int q = static_cast<int>(i);
    ASSERT_TRUE(PreOrder(t, n, 1) == PlainPreOrder(plain, 1, q)) << "pre-order below " << w;
    ASSERT_TRUE(InOrder(t, n) == PlainInOrder(plain, false, q)) << "alphabetical below " << w;
    ASSERT_TRUE(Repeated(t, n) == PlainInOrder(plain, true, q)) << "repeated below " << w;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettledListings, ::testing::ValuesIn(kWordKinds),
                         [](const ::testing::TestParamInfo<WordKind>& info) { return NameOf(info.param); });

}  // namespace
