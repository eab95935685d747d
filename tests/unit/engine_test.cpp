// Regular files counted by several threads in morsels: exactly the tree
// that one thread counts, whatever the morsels meet and in whatever order
// they are counted; and where the threads cannot give it (a byte 26 that
// ends the text early), nothing read and the tree empty, so that the
// one-thread way counts the whole text.
#include "tree/engine.h"  // internal: the threaded count and its settings

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scanner/scanner.h"
#include "tests/lib/plain_tree.h"
#include "tests/lib/tree_check.h"
#include "tests/unit/bound_terminal.h"
#include "tests/unit/scratch.h"
#include "tests/unit/trees.h"
#include "tree/count_words.h"
#include "tree/counting.h"    // internal: the size beyond which an index grows by half
#include "tree/find_entry.h"  // internal: a word looked up

namespace {

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = kKiB * kKiB;
// Small morsels, so that small texts take many and every seam between them
// is met in a test of a few hundred KiB.
constexpr uint64_t kTestMorsel = 16 * kKiB;

// Words of the reader's kinds: letters, digits, underscores, code page 850
// accents, and a few longer than 15 and than 255 characters.
std::vector<std::string> Words(Lcg& r, size_t count, bool accents) {
  const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  const char accented[] = "\x87\xc6\xa0\x82\x88\xa1\xa2\xe4\x93\xa3\x80\xb5\x90";
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) {
    std::string w(1, plain[r.Below(52)]);
    size_t len = i % 500 == 7 ? 250 + r.Below(20) : i % 7 == 3 ? 16 + r.Below(30) : 1 + r.Below(r.Below(18) + 1);
    while (w.size() < len) {
      w += accents && r.Below(9) == 0 ? accented[r.Below(sizeof accented - 1)] : plain[r.Below(sizeof plain - 1)];
    }
    words.push_back(w);
  }
  return words;
}

// About size bytes of the words, the common ones more often, among
// separators.
std::string Text(Lcg& r, const std::vector<std::string>& words, size_t size, const char* const* separators,
                 size_t separatorCount) {
  std::string text;
  while (text.size() < size) {
    text += words[r.Below(r.Below(static_cast<uint32_t>(words.size())) + 1)];
    text += separators[r.Below(static_cast<uint32_t>(separatorCount))];
  }
  return text;
}

// Each word once, in order: a vocabulary that grows all through the text.
std::string Listed(const std::vector<std::string>& words, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += words[i] + "\r\n";
  return text;
}

const char* const kAscii[] = {" ", " ", " ", ", ", ".\r\n", "\r\n", "-", "(", "\t"};
const char* const kCodePage[] = {" ", " ", ", ", ".\r\n", "\xae", "\xf8 ", "\x9c"};
// In UTF-8: separators from 80 hex up, a sequence of no character, and a
// combining mark behind a plain letter that it composes with or not.
const char* const kUtf8[] = {" ",        " ",    ", ",         ".\r\n",     "\xe2\x80\x9c",
                             "\xc3\xa7", "\xff", "e\xcc\x81 ", "n\xcc\x83", "\xcc\x81"};

template <size_t N>
std::string Among(Lcg& r, const std::vector<std::string>& words, size_t size, const char* const (&separators)[N]) {
  return Text(r, words, size, separators, N);
}

// Stretches of words, each followed by planted, to 300 KiB.
std::string WordsWith(Lcg& r, const char* planted) {
  std::vector<std::string> words = Words(r, 2000, true);
  std::string text;
  while (text.size() < 300 * kKiB) text += Among(r, words, 3000, kCodePage) + planted;
  return text;
}

std::string Utf16(const std::string& ascii, bool big, bool mark) {
  std::string text = mark ? (big ? "\xfe\xff" : "\xff\xfe") : "";
  for (char c : ascii) {
    text += big ? '\0' : c;
    text += big ? c : '\0';
  }
  return text;
}

class EngineTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < 2) GTEST_SKIP() << "one core";
    Use(4);
  }
  void TearDown() override {
    SetEngineSettings(EngineSettings{});
    ReadTextsAs(Encoding::Chosen);
    ScratchTest::TearDown();
  }

  void Use(size_t threads, bool backwards = false) {
    EngineSettings s;
    s.LeastBytes = 0;
    s.MorselBytes = kTestMorsel;
    s.Threads = threads;
    s.Backwards = backwards;
    SetEngineSettings(s);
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

  // Counted in threads, or, when they decline it, by one thread from where
  // the open file stands, as the program goes on.
  bool Count(const std::string& path, WordTree& tree) {
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    bool threaded = CountInThreads(tree, *in);
    if (!threaded) {
      Entry e;
      while (ReadWord(*in, e.Word)) InsertEntry(tree, e);
    }
    SettleTree(tree);
    CloseText(*in);
    return threaded;
  }

  void ExpectSameTree(const std::string& text, bool threaded) {
    std::string path = WriteFile("text", text);
    WordTree& tree = NewTree();
    EXPECT_EQ(Count(path, tree), threaded);
    PlainTree plain = Plain(path);
    EXPECT_EQ(ShapeDifference(tree, plain), "");
  }
};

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

// Texts whose words the threads count exactly, at several numbers of
// threads and with the morsels taken last first, so that every word comes
// to its partition after a later place of it.
struct TextCase {
  const char* Name;
  std::string (*Make)(Lcg& r);
};

const TextCase kTexts[] = {
    {"CodePage850", [](Lcg& r) { return Among(r, Words(r, 3000, true), 600 * kKiB, kCodePage); }},
    {"OneWordOften",
     [](Lcg& r) {
       std::string text;
       while (text.size() < 300 * kKiB) text += "o o o o o o o o " + Among(r, Words(r, 5, false), 40, kAscii);
       return text;
     }},
    // A book followed by a word list: the vocabulary grows at the end.
    {"VocabularyGrowsAtTheEnd",
     [](Lcg& r) {
       std::vector<std::string> words = Words(r, 60000, true);
       return Among(r, std::vector<std::string>(words.begin(), words.begin() + 2000), 400 * kKiB, kCodePage) +
              Listed(words, 2000, words.size());
     }},
    // The first byte from 80 hex up far behind the start, where the threads
    // meet it in a later morsel; every later morsel reads in its code.
    {"Utf8DecidedInALaterMorsel",
     [](Lcg& r) {
       std::vector<std::string> words = Words(r, 2000, false);
       return Among(r, words, 400 * kKiB, kAscii) + Among(r, words, 200 * kKiB, kUtf8);
     }},
    // Chosen from a window that runs past the end of the morsel that meets
    // the text's first accent: an 'é' of Windows-1252 just before a morsel
    // ends, the code page 850 'ç's just behind it. Code page 850 for the
    // whole text, as one thread chooses it; the morsel alone would choose
    // Windows-1252.
    {"CodeChosenAcrossAMorselsEnd",
     [](Lcg& r) {
       std::vector<std::string> words = Words(r, 2000, false);
       std::string text = Among(r, words, 100 * kKiB, kAscii);
       text.resize(7 * kTestMorsel - 100, ' ');
       text += " caf\xe9 ";
       while (text.size() < 7 * kTestMorsel + 200) text += " x";
       for (int i = 0; i < 40; ++i) text += " a\x87\xc6o";
       return text + Among(r, words, 300 * kKiB, kAscii);
     }},
    // UTF-8 chosen by the text's first accent; a later morsel whose own
    // first one, alone, would choose code page 850 reads in UTF-8 all the
    // same.
    {"LaterMorselReadsInTheTextsCode",
     [](Lcg& r) {
       std::vector<std::string> words = Words(r, 2000, false);
       return Among(r, words, 100 * kKiB, kAscii) + "a\xc3\xa7\xc3\xa3o " + Among(r, words, 100 * kKiB, kAscii) +
              "a\x87\xc6o " + Among(r, words, 100 * kKiB, kAscii);
     }},
    {"Utf16Little", [](Lcg& r) { return Utf16(Among(r, Words(r, 2000, false), 200 * kKiB, kAscii), false, true); }},
    {"Utf16Big", [](Lcg& r) { return Utf16(Among(r, Words(r, 2000, false), 200 * kKiB, kAscii), true, true); }},
    // Without a mark, told by the zero bytes of its units at its start.
    {"Utf16LittleWithoutAMark",
     [](Lcg& r) { return Utf16(Among(r, Words(r, 2000, false), 200 * kKiB, kAscii), false, false); }},
    {"Utf16BigWithoutAMark",
     [](Lcg& r) { return Utf16(Among(r, Words(r, 2000, false), 200 * kKiB, kAscii), true, false); }},
    // A byte 26 that ends a word, or is the first byte of a call, is passed.
    {"Byte26EndsAWord",
     [](Lcg& r) {
       return WordsWith(r,
                        "ab\x1a"
                        "cd ");
     }},
    {"Byte26FirstOfACall",
     [](Lcg& r) {
       return WordsWith(r,
                        "ab \x1a"
                        "cd ");
     }},
    // A byte 26 right after the very last word ends the text in the last
    // morsel: nothing behind it to count otherwise.
    {"Byte26AtTheEnd", [](Lcg& r) { return Among(r, Words(r, 2000, true), 300 * kKiB, kCodePage) + "fim\r\n\x1a"; }},
};

class EngineTextTest : public EngineTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(EngineTextTest, GivesTheTreeOfOneThread) {
  Lcg r{21};
  std::string text = GetParam().Make(r);
  for (size_t threads : {2, 3, 8}) {
    for (bool backwards : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (backwards ? " threads, backwards" : " threads"));
      Use(threads, backwards);
      ExpectSameTree(text, true);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, EngineTextTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.Name; });

// Where a byte 26 ends the text early, the morsels behind it must not
// count: one thread counts the text instead, to that byte.
TEST_F(EngineTest, Byte26ThatEndsTheTextIsLeftToOneThread) {
  Lcg r{23};
  std::vector<std::string> words = Words(r, 2000, true);
  for (const char* end : {"xy\r\n\x1a"
                          "cd ",
                          "ab  \x1a"
                          "cd "}) {
    ExpectSameTree(Among(r, words, 200 * kKiB, kCodePage) + end + Among(r, words, 200 * kKiB, kCodePage), false);
  }
}

// The seams a cut may fall at: behind a separator whose next byte is a
// separator and then a 26 (which ends the text for one thread), behind a
// word's last letter, and a 26 behind two separators, at and around every
// morsel's start.
TEST_F(EngineTest, CutsFallWhereOneThreadReadsAlike) {
  for (const char* seam : {"  \x1a", "\x1a", " \x1a\x1a", "a\x1a", "ab"}) {
    for (size_t shift : {0, 1, 2, 3}) {
      std::string text;
      while (text.size() < 40 * kTestMorsel) text += "abcdefg ";
      for (size_t at = kTestMorsel - shift; at + 8 < text.size(); at += kTestMorsel) {
        text.replace(at, std::strlen(seam), seam);
      }
      SCOPED_TRACE(Hex(seam) + " at " + std::to_string(shift) + " before each morsel");
      std::string path = WriteFile("text", text);
      WordTree& tree = NewTree();
      Count(path, tree);
      EXPECT_EQ(ShapeDifference(tree, Plain(path)), "");
    }
  }
}

// A code the user gave holds, also where one thread takes over: here
// Windows-1252 given for code page 850's ç, which the text's own choice
// would read as ç, and a byte 26 that ends the text early.
TEST_F(EngineTest, GivenCodeHolds) {
  Lcg r{29};
  std::vector<std::string> words = Words(r, 2000, false);
  std::string text;
  while (text.size() < 200 * kKiB) text += "p\x87o " + Text(r, words, 4096, kAscii, 3);
  for (bool ended : {false, true}) {
    std::string path =
        WriteFile("text", text + (ended ? "fim\r\n\x1a " : "fim ") + Text(r, words, 200 * kKiB, kAscii, 3));
    ReadTextsAs(Encoding::Windows1252);
    WordTree& tree = NewTree();
    EXPECT_EQ(Count(path, tree), !ended);
    PlainTree plain = Plain(path);
    EXPECT_EQ(ShapeDifference(tree, plain), "");
    Entry pco{0, MakeString("PCO")};
    EXPECT_EQ(FindEntry(tree.Root, pco), nullptr);
    ReadTextsAs(Encoding::Chosen);
  }
}

// UTF-16 given without a mark, in either order, is cut on its units.
TEST_F(EngineTest, Utf16GivenIsCutOnItsUnits) {
  Lcg r{27};
  std::string ascii = Among(r, Words(r, 2000, false), 200 * kKiB, kAscii);
  for (auto [encoding, big] : {std::pair{Encoding::Utf16Little, false}, {Encoding::Utf16Big, true}}) {
    ReadTextsAs(encoding);
    ExpectSameTree(Utf16(ascii, big, false), true);
  }
}

TEST_F(EngineTest, SmallFilesPipesAndOneThreadKeepOneThread) {
  Lcg r{25};
  std::vector<std::string> words = Words(r, 2000, true);
  std::string text = Among(r, words, 200 * kKiB, kCodePage);
  Use(1);
  ExpectSameTree(text, false);
  SetEngineSettings(EngineSettings{});
  ExpectSameTree(text, false);

  Use(4);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto in = NewInput();
  OpenText(*in, MakeString("/proc/self/fd/" + std::to_string(fds[0])));
  WordTree& tree = NewTree();
  EXPECT_FALSE(CountInThreads(tree, *in));
  CloseText(*in);
  close(fds[0]);
  close(fds[1]);
}

// Each thread links its share of the sorted words and the shares are
// joined: the tree is that of insertion whatever the order of first
// occurrence makes of it and wherever the shares end.
TEST_F(EngineTest, SharesJoinIntoTheTreeOfInsertion) {
  const size_t n = 6000;
  std::vector<std::string> sorted;
  for (size_t i = 0; i < n; ++i) sorted.push_back("W" + std::to_string(100000 + i));
  Lcg r{31};
  std::vector<std::string> shuffled = sorted;
  for (size_t i = n - 1; i > 0; --i) std::swap(shuffled[i], shuffled[r.Below(static_cast<uint32_t>(i + 1))]);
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
    std::string path = WriteFile("text", Listed(words, 0, words.size()));
    PlainTree plain = Plain(path);
    for (size_t count : {2, 3, 7, 16}) {
      Use(count);
      WordTree& tree = NewTree();
      EXPECT_TRUE(Count(path, tree));
      EXPECT_EQ(ShapeDifference(tree, plain), "") << name << " in " << count << " shares";
      EXPECT_EQ(PlacesDifference(tree), "") << name << " in " << count << " shares";
    }
  }
}

// A vocabulary large enough for the partitions to grow by half, not twice,
// and with each distinct word met twice, once in the first half of the
// text and again, in another order, behind it.
TEST_F(EngineTest, PartitionsGrownByHalfKeepEveryWord) {
  const size_t n = kDoublingSlots * 3 / 4 + 40000;
  std::vector<std::string> words;
  for (size_t i = 0; i < n; ++i) words.push_back("w" + std::to_string(i * 7919 % n));
  std::string text = Listed(words, 0, n);
  std::reverse(words.begin(), words.end());
  std::string path = WriteFile("text", text + Listed(words, 0, n));
  PlainTree plain = Plain(path);
  Use(3);
  WordTree& tree = NewTree();
  EXPECT_TRUE(Count(path, tree));
  EXPECT_EQ(tree.NodeCount, n);
  EXPECT_EQ(ShapeDifference(tree, plain), "");
}

// Ctrl-C while the threads settle the tree: the main thread, waiting for
// the others, which wait until the key has come, ends the program.
TEST_F(EngineTest, CtrlCEndsTheSettling) {
  Lcg r{33};
  std::string path = WriteFile("text", Among(r, Words(r, 20000, true), 400 * kKiB, kCodePage));
  EXPECT_EXIT(
      {
        static std::atomic<bool> hold{true};
        static std::atomic<EnginePhase> reached{EnginePhase::None};
        EngineSettings s;
        s.LeastBytes = 0;
        s.MorselBytes = kTestMorsel;
        s.Threads = 4;
        s.HoldSettling = &hold;
        s.Reached = &reached;
        SetEngineSettings(s);
        int master = BindTestTerminal().Master;
        std::thread typist([master] {
          while (reached != EnginePhase::Settling) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (write(master, "\x03", 1) != 1) _exit(3);
        });
        typist.detach();
        auto in = NewInput();
        OpenText(*in, MakeString(path));
        CountInThreads(NewTree(), *in);
        _exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
