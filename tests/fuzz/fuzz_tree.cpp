// The word tree fed with arbitrary word sequences and settled, against plain
// unbalanced insertion, and its three listings against those of that tree.
//
// Input: the first byte is the depth of a second pre-order listing (-4 to 4).
// Every following byte adds to the current word: its low three bits pick a
// character of a small alphabet (so that words repeat often), or with 7 end
// the word, empty words included; its high bits give one copy or a run of
// 64, 128, 192 or 256 copies, so that long words are cheap to make.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "tests/lib/hex.h"
#include "tests/lib/plain_tree.h"
#include "tests/lib/tree_check.h"
#include "tree/find_entry.h"  // internal: a word looked up
#include "tree/tree.h"

namespace {

constexpr size_t kLongest = 255;
// Bounds the work of a chain, whose listing in pre-order grows with the
// square of its length; still enough words to make the index grow thrice.
constexpr size_t kMostWords = 3000;

constexpr char kAlphabet[7] = {'A', 'B', 'C', '1', '_', '\0', '\xE9'};

std::vector<std::string> Words(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < size && words.size() < kMostWords; ++i) {
    unsigned kind = data[i] & 7u;
    unsigned run = data[i] >> 3;
    if (kind == 7) {
      words.push_back(word);
      word.clear();
      continue;
    }
    size_t copies = run < 28 ? 1 : (run - 27) * 64;
    word.append(copies, kAlphabet[kind]);
    if (word.size() > kLongest) word.resize(kLongest);
  }
  if (!word.empty() && words.size() < kMostWords) words.push_back(word);
  return words;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "word tree: %s\n", what.c_str());
  std::abort();
}

int Screen() {
  static int fd = -1;
  if (fd < 0) {
    fd = memfd_create("words-screen", MFD_CLOEXEC);
    if (fd < 0) {
      std::perror("fuzz_tree: memfd_create");
      std::abort();
    }
    BindConsole(fd);
  }
  return fd;
}

std::string Captured(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) std::abort();
  std::string out(static_cast<size_t>(st.st_size), '\0');
  if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) std::abort();
  return out;
}

void CompareText(const char* listing, const std::string& expected, const std::string& got) {
  if (expected == got) return;
  size_t i = 0;
  while (i < expected.size() && i < got.size() && expected[i] == got[i]) ++i;
  size_t from = i < 40 ? 0 : i - 40;
  std::fprintf(stderr, "%s: output differs at byte %zu of %zu (expected %zu)\n  expected ...%s\n  got      ...%s\n",
               listing, i, got.size(), expected.size(), Hex(std::string_view(expected).substr(from, 80)).c_str(),
               Hex(std::string_view(got).substr(from, 80)).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t startDepth = 0;
  if (size > 0) {
    startDepth = static_cast<int8_t>(data[0]) % 5;
    ++data;
    --size;
  }
  std::vector<std::string> words = Words(data, size);

  WordTree tree;
  InitTree(tree);
  PlainTree ref;
  for (size_t i = 0; i < words.size(); ++i) {
    InsertEntry(tree, JunkEntry(words[i], i));
    PlainInsert(ref, words[i]);
  }
  SettleTree(tree);

  if (std::string d = ShapeDifference(tree, ref); !d.empty()) Fail(d);
  if (std::string d = FindDifference(tree, ref); !d.empty()) Fail(d);

  int fd = Screen();
  struct Listing {
    const char* Name;
    int Which;
    int64_t Depth;
  };
  std::vector<Listing> listings = {{"ListPreOrder", 0, 0}, {"ListInOrder", 1, 0}, {"ListRepeated", 2, 0}};
  if (startDepth != 0) listings.push_back({"ListPreOrder from another depth", 0, startDepth});
  // The alphabetical listings of a subtree too: the one below the last word.
  Link below = nullptr;
  int refBelow = -1;
  if (!words.empty()) {
    below = FindEntry(tree.Root, JunkEntry(words.back()));
    refBelow = PlainFind(ref, words.back());
    listings.push_back({"ListInOrder below the last word", 3, 0});
    listings.push_back({"ListRepeated below the last word", 4, 0});
  }
  for (const Listing& l : listings) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    std::string expected;
    if (l.Which == 0) {
      ListPreOrder(tree, tree.Root, l.Depth);
      expected = PlainPreOrder(ref, l.Depth);
    } else if (l.Which <= 2) {
      if (l.Which == 1) ListInOrder(tree, tree.Root);
      if (l.Which == 2) ListRepeated(tree, tree.Root);
      expected = PlainInOrder(ref, l.Which == 2);
    } else {
      if (l.Which == 3) ListInOrder(tree, below);
      if (l.Which == 4) ListRepeated(tree, below);
      expected = PlainInOrder(ref, l.Which == 4, refBelow);
    }
    FlushScreen();
    CompareText(l.Name, expected, Captured(fd));
  }

  // The program never releases nodes; this process runs millions of trees.
  ReleaseTree(tree);
  return 0;
}
