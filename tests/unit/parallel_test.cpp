// Large regular files counted by several threads: exactly the tree that one
// thread counts, whatever the parts meet; and where the parts cannot give
// it (a byte 26, codes decided apart), nothing read and the tree empty, so
// that the one-thread way counts the whole text.
#include "programs/wordcount/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "programs/wordcount/chunks.h"
#include "scanner/scanner.h"
#include "tests/lib/plain_tree.h"
#include "tests/lib/tree_check.h"
#include "tests/unit/scratch.h"
#include "tests/unit/trees.h"
#include "tree/owners.h"
#include "tree/parts.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;
// Texts a little larger than the least that threads count.
constexpr size_t kLarge = kLeastParallelBytes + kLeastParallelBytes / 8;

// Words of the reader's kinds: letters, digits, underscores, code page 850
// accents, and a few longer than 255 characters.
std::vector<std::string> Words(Lcg& r, size_t count, bool accents) {
  const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  const char accented[] = "\x87\xc6\xa0\x82\x88\xa1\xa2\xe4\x93\xa3\x80\xb5\x90";
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) {
    std::string w(1, plain[r.Below(52)]);
    size_t len = i % 500 == 7 ? 250 + r.Below(20) : 1 + r.Below(r.Below(18) + 1);
    while (w.size() < len) {
      w += accents && r.Below(9) == 0 ? accented[r.Below(sizeof accented - 1)] : plain[r.Below(sizeof plain - 1)];
    }
    words.push_back(w);
  }
  return words;
}

// About size bytes of the words in lines, among separators of both codes.
std::string Text(Lcg& r, const std::vector<std::string>& words, size_t size, const char* const* separators,
                 size_t separatorCount) {
  std::string text;
  while (text.size() < size) {
    text += words[r.Below(r.Below(static_cast<uint32_t>(words.size())) + 1)];
    text += separators[r.Below(static_cast<uint32_t>(separatorCount))];
  }
  return text;
}

const char* const kAsciiSeparators[] = {" ", " ", " ", ", ", ".\r\n", "\r\n", "-", "(", "\t"};
const char* const kCodePageSeparators[] = {" ", " ", ", ", ".\r\n", "\xae", "\xf8 ", "\x9c"};
// In UTF-8: separators from 80 hex up, a sequence of no character, and a
// combining mark behind a plain letter that it composes with or not.
const char* const kUtf8Separators[] = {" ",        " ",    ", ",         ".\r\n",     "\xe2\x80\x9c",
                                       "\xc3\xa7", "\xff", "e\xcc\x81 ", "n\xcc\x83", "\xcc\x81"};

class ParallelSlowTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < 2) GTEST_SKIP() << "one core";
  }

  // The words of the file as one thread reads them, into plain insertion.
  PlainTree Plain(const std::string& path) {
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    PlainTree plain;
    BoundedString w;
    while (ReadWord(*in, w)) PlainInsert(plain, std::string(View(w)));
    CloseText(*in);
    return plain;
  }

  // Counted in threads, or, when that is declined, on by one thread from
  // where the open file stands, as the program goes on.
  bool Count(const std::string& path, WordTree& tree) {
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    bool parallel = CountInParallel(tree, *in);
    if (!parallel) {
      Entry e;
      while (ReadWord(*in, e.Word)) InsertEntry(tree, e);
    }
    SettleTree(tree);
    CloseText(*in);
    return parallel;
  }

  void ExpectSameTree(const std::string& text, bool parallel) {
    std::string path = WriteFile("text", text);
    WordTree& tree = NewTree();
    EXPECT_EQ(Count(path, tree), parallel);
    PlainTree plain = Plain(path);
    EXPECT_EQ(ShapeDifference(tree, plain), "");
  }
};

TEST_F(ParallelSlowTest, CodePage850TextIsCountedInPartsExactly) {
  Lcg r{21};
  std::vector<std::string> words = Words(r, 3000, true);
  ExpectSameTree(Text(r, words, kLarge, kCodePageSeparators, std::size(kCodePageSeparators)), true);
}

// A word that every part meets more often than its counts of the tree's
// words hold in 16 bits.
TEST_F(ParallelSlowTest, WordsMetOftenInEveryPartAreCountedExactly) {
  Lcg r{30};
  std::vector<std::string> words = Words(r, 100, true);
  std::string text;
  while (text.size() < kLarge) {
    for (int i = 0; i < 60; ++i) text += "o ";
    text += Text(r, words, 64, kCodePageSeparators, std::size(kCodePageSeparators));
  }
  ExpectSameTree(text, true);
}

// A vocabulary that grows all through the text: too large for every part
// to keep its own new words, so each word is held by one owner.
TEST_F(ParallelSlowTest, LargeVocabularyIsCountedByOwnersExactly) {
  Lcg r{28};
  std::vector<std::string> words = Words(r, 1500000, true);
  ExpectSameTree(Text(r, words, kLarge, kCodePageSeparators, std::size(kCodePageSeparators)), true);
}

// The first byte from 80 hex up lies far behind the first part: the part
// that meets it decides, and the parts behind it decide alike.
TEST_F(ParallelSlowTest, Utf8DecidedInALaterPart) {
  Lcg r{22};
  std::vector<std::string> words = Words(r, 2000, false);
  std::string text = Text(r, words, kLarge * 2 / 3, kAsciiSeparators, std::size(kAsciiSeparators));
  text += Text(r, words, kLarge / 3, kUtf8Separators, std::size(kUtf8Separators));
  ExpectSameTree(text, true);
}

struct Byte26Case {
  const char* Name;
  const char* Bytes;  // put into the text again and again, or once
  bool Often;
  bool Parallel;
};

// Where one thread passes a byte 26, the parts pass it alike, even where a
// part begins at it; where it ends the text, the parts hand the text over.
// clang-format off
const Byte26Case kByte26Cases[] = {
    {"EndsAWord", "ab\x1a" "cd ", true, true},
    {"FirstOfACall", "ab \x1a" "cd ", true, true},
    {"AfterALineEnd", "xy\r\n\x1a" "cd ", false, false},
    {"BehindASeparatorPassed", "ab  \x1a" "cd ", false, false},
};
// clang-format on

class Byte26SlowTest : public ParallelSlowTest, public ::testing::WithParamInterface<Byte26Case> {};

TEST_P(Byte26SlowTest, GivesTheTreeOfOneThread) {
  const Byte26Case& c = GetParam();
  Lcg r{23};
  std::vector<std::string> words = Words(r, 2000, true);
  std::string text;
  while (text.size() < kLarge) {
    text += Text(r, words, c.Often ? 4096 : kLarge * 3 / 4, kCodePageSeparators, std::size(kCodePageSeparators));
    text += c.Bytes;
  }
  ExpectSameTree(text, c.Parallel);
}

INSTANTIATE_TEST_SUITE_P(Places, Byte26SlowTest, ::testing::ValuesIn(kByte26Cases),
                         [](const ::testing::TestParamInfo<Byte26Case>& info) { return info.param.Name; });

// UTF-8 decided by the text's first byte from 80 hex up, in one part; a
// later part whose own first one, alone, would decide code page 850 is
// counted again in UTF-8.
TEST_F(ParallelSlowTest, PartThatDecidedApartIsCountedAgain) {
  Lcg r{24};
  std::vector<std::string> words = Words(r, 2000, false);
  std::string text = Text(r, words, kLarge / 2, kAsciiSeparators, std::size(kAsciiSeparators));
  text += "a\xc3\xa7\xc3\xa3o ";
  text += Text(r, words, kLarge / 3, kAsciiSeparators, std::size(kAsciiSeparators));
  text += "a\x87\xc6o ";
  text += Text(r, words, kLarge / 4, kAsciiSeparators, std::size(kAsciiSeparators));
  ExpectSameTree(text, true);
}

// The code of a text without UTF-8 is chosen from the bytes that follow its
// first byte from 80 hex up; where they run past the end of the piece of
// the first part that meets it, that piece alone would choose otherwise:
// here an 'é' of Windows-1252 just before a piece ends, and the code page
// 850 'ç's just behind it. The first part's pieces end near 3/4 MiB and 1
// MiB (its first look), 3 MiB and 4 MiB.
class CodeChoiceSlowTest : public ParallelSlowTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(CodeChoiceSlowTest, AcrossAPiecesEndIsLeftToOneThread) {
  Lcg r{26};
  std::vector<std::string> words = Words(r, 2000, false);
  std::string text = Text(r, words, GetParam() - 1500, kAsciiSeparators, std::size(kAsciiSeparators));
  text += " caf\xe9 ";
  text += Text(r, words, 2000, kAsciiSeparators, std::size(kAsciiSeparators));
  for (int i = 0; i < 40; ++i) text += " a\x87\xc6o";
  text += Text(r, words, kLarge, kAsciiSeparators, std::size(kAsciiSeparators));
  ExpectSameTree(text, false);
}

INSTANTIATE_TEST_SUITE_P(PieceEnds, CodeChoiceSlowTest, ::testing::Values(kMiB * 3 / 4, kMiB, 3 * kMiB));

// A code the user gave holds when the parts hand the text over to one
// thread: here UTF-8 bytes read in code page 850, and a byte 26 that ends
// the text behind the first part.
TEST_F(ParallelSlowTest, GivenCodeHoldsWhenOneThreadTakesOver) {
  Lcg r{29};
  std::vector<std::string> words = Words(r, 2000, false);
  std::string text;
  while (text.size() < kLarge / 2) text += "caf\xc3\xa9 p\x87o " + Text(r, words, 4096, kAsciiSeparators, 3);
  text += "fim\r\n\x1a " + Text(r, words, kLarge / 2, kAsciiSeparators, 3);
  std::string path = WriteFile("text", text);
  ReadTextsAs(Encoding::CodePage850);
  WordTree& tree = NewTree();
  bool parallel = Count(path, tree);
  PlainTree plain = Plain(path);
  ReadTextsAs(Encoding::Chosen);
  EXPECT_FALSE(parallel);
  EXPECT_EQ(ShapeDifference(tree, plain), "");
  Entry pco{0, MakeString("PCO")};  // 87 a stray byte in UTF-8, c cedilla in code page 850
  EXPECT_NE(FindEntry(tree.Root, pco), nullptr);
}

// UTF-16, chosen by its byte-order mark, is made into UTF-8 as it is read:
// one thread reads it.
TEST_F(ParallelSlowTest, Utf16IsLeftToOneThread) {
  Lcg r{27};
  std::vector<std::string> words = Words(r, 2000, false);
  std::string ascii = Text(r, words, kLarge / 2, kAsciiSeparators, std::size(kAsciiSeparators));
  std::string text = "\xff\xfe";
  for (char c : ascii) {
    text += c;
    text += '\0';
  }
  ExpectSameTree(text, false);
}

TEST_F(ParallelSlowTest, SmallFilesAndPipesKeepOneThread) {
  Lcg r{25};
  std::vector<std::string> words = Words(r, 2000, true);
  ExpectSameTree(Text(r, words, kMiB, kCodePageSeparators, std::size(kCodePageSeparators)), false);

  std::string path = WriteFile("big", Text(r, words, kLarge, kCodePageSeparators, 4));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto in = NewInput();
  OpenText(*in, MakeString("/proc/self/fd/" + std::to_string(fds[0])));
  WordTree& tree = NewTree();
  EXPECT_FALSE(CountInParallel(tree, *in));
  CloseText(*in);
  close(fds[0]);
  close(fds[1]);
}

// The text after its first part counted in chunks by owners, straight:
// every number of threads gives the tree of one thread, whichever chunk's
// words an owner meets first.
class ChunksSlowTest : public ParallelSlowTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ChunksSlowTest, GiveTheTreeOfOneThread) {
  Lcg r{29};
  // Far more words than a reader's cache holds, some longer than 15.
  std::vector<std::string> words = Words(r, 40000, true);
  std::string path = WriteFile("text", Text(r, words, 5 * kMiB, kCodePageSeparators, std::size(kCodePageSeparators)));
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  uint8_t window[kCutWindow];
  uint64_t size = KnownLength(*in);
  uint64_t cut = CutAfterSeparator(in->Fd, kMiB / 2, size, window);
  ASSERT_NE(cut, 0u);
  WordTree& tree = NewTree();
  OpenTextPart(*in, in->Fd, 0, cut, TextCode::CodePage850, false);
  Entry e;
  while (ReadWord(*in, e.Word)) InsertEntry(tree, e);
  ReadyForParts(tree);
  ChunksRead read = CountInChunks(tree, in->Fd, cut, size, TextCode::CodePage850, GetParam());
  EXPECT_TRUE(read.Whole);
  EXPECT_TRUE(read.Agreed);
  SettleTree(tree);
  CloseText(*in);
  EXPECT_EQ(ShapeDifference(tree, Plain(path)), "");
}

INSTANTIATE_TEST_SUITE_P(Threads, ChunksSlowTest, ::testing::Values(1, 2, 3, 8));

// An owner keeps each word's earliest place whatever order the chunks come
// in: here chunk 2 ("B A") before chunk 1 ("A C"), so that A, met first in
// chunk 2, takes its place in chunk 1, and a later A of a chunk does not.
// Words counted by owners, in chunks given in any order (a chunk's number
// and its words), settled from count shares; the owners are empty but the
// first, which holds every word.
WordTree& SettledByOwners(const std::vector<std::pair<uint64_t, std::vector<std::string>>>& chunks, size_t count) {
  WordTree& tree = NewTree();
  ReadyForParts(tree);
  std::vector<WordTree> owners(count);
  for (size_t k = 0; k < count; ++k) BeginOwner(tree, owners[k], k, count, true);
  ForgetIndex(tree);
  auto* batch = new WordBatch{};
  auto* cache = new WordCache;
  for (const auto& [number, words] : chunks) {
    batch->Count = batch->LongBytes = 0;
    BeginCache(*cache);
    uint64_t place = number << kChunkShift;
    for (const std::string& w : words) {
      Entry e;
      AssignString(e.Word, w);
      if (CacheWord(*cache, &batch, 1, e, place++) == 0) {
        CountBatch(owners[0], *batch);
        batch->Count = batch->LongBytes = 0;
      }
    }
    while (EmptyCache(*cache, &batch, 1) == 0) {
      CountBatch(owners[0], *batch);
      batch->Count = batch->LongBytes = 0;
    }
    CountBatch(owners[0], *batch);
  }
  delete cache;
  delete batch;
  size_t firstChars[kFirstChars];
  CountFirstChars(owners[0], firstChars);
  size_t next[kFirstChars];
  size_t words = 0;
  for (size_t c = 0; c < kFirstChars; ++c) {
    next[c] = words;
    words += firstChars[c];
  }
  SortItem* items = TakeSortRoom(words);
  for (WordTree& own : owners) PlaceOwnWords(own, items, next);
  for (size_t c = 0; c < kFirstChars; ++c) SortSharedRange(items, next[c] - firstChars[c], firstChars[c], 1, true);
  std::vector<LinkedBlock> shares(count);
  for (size_t k = 0; k < count; ++k) LinkShare(items, words, k, count, shares[k], true);
  SettleOwners(tree, owners.data(), count, items, words, shares.data());
  return tree;
}

// Every node's places of its nodes below are those of its links.
std::string PlacesDifference(const WordTree& tree) {
  for (size_t k = 0; k < tree.NodeCount; ++k) {
    const Placed& p = tree.Ascending[k];
    Link left = p.Left == kNoPlace ? nullptr : tree.Ascending[p.Left].Node;
    Link right = p.Right == kNoPlace ? nullptr : tree.Ascending[p.Right].Node;
    if (p.Node->Left != left || p.Node->Right != right) return "places below " + std::string(WordOf(*p.Node));
  }
  return "";
}

TEST(OwnersTest, EarlierChunkCountedLaterGivesItsPlace) {
  WordTree& tree = SettledByOwners({{2, {"B", "A"}}, {1, {"A", "C", "A"}}}, 1);
  PlainTree plain;
  for (const char* w : {"A", "C", "A", "B", "A"}) PlainInsert(plain, w);
  EXPECT_EQ(ShapeDifference(tree, plain), "");
}

// The shares are linked apart and joined: the tree is that of insertion
// whatever the order of first occurrence makes of it and wherever the
// shares end.
TEST(OwnersTest, SharesJoinIntoTheTreeOfInsertion) {
  const size_t n = 600;
  std::vector<std::string> sorted;
  for (size_t i = 0; i < n; ++i) sorted.push_back("W" + std::to_string(1000 + i));
  Lcg r{31};
  std::vector<std::string> shuffled = sorted;
  for (size_t i = n - 1; i > 0; --i) std::swap(shuffled[i], shuffled[r.Below(i + 1)]);
  std::vector<std::string> zigzag, valley;
  for (size_t i = 0; i < n / 2; ++i) {
    zigzag.push_back(sorted[i]);
    zigzag.push_back(sorted[n - 1 - i]);
    valley.push_back(sorted[n / 2 - 1 - i]);
    valley.push_back(sorted[n / 2 + i]);
  }
  std::vector<std::string> descending(sorted.rbegin(), sorted.rend());
  const std::pair<const char*, const std::vector<std::string>*> orders[] = {{"ascending", &sorted},
                                                                            {"descending", &descending},
                                                                            {"shuffled", &shuffled},
                                                                            {"zigzag", &zigzag},
                                                                            {"valley", &valley}};
  for (auto [name, order] : orders) {
    std::vector<std::string> words = *order;
    words.insert(words.end(), shuffled.begin(), shuffled.begin() + 50);
    PlainTree plain;
    for (const std::string& w : words) PlainInsert(plain, w);
    for (size_t count : {1, 2, 3, 7, 16}) {
      WordTree& tree = SettledByOwners({{1, words}}, count);
      EXPECT_EQ(ShapeDifference(tree, plain), "") << name << " in " << count << " shares";
      EXPECT_EQ(PlacesDifference(tree), "") << name << " in " << count << " shares";
    }
  }
}

}  // namespace
