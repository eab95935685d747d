// Micro-benchmarks of the word reader, the word tree and the listings over
// the benchmark corpora.
//
//   micro [--benchmark_...] CORPUS_DIR

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/textfile.h"
#include "scanner/characters.h"  // internal: the accents folded
#include "scanner/scanner.h"
#include "scanner/ways.h"   // internal: each way of the reader
#include "tree/counting.h"  // internal: the hash key
#include "tree/tree.h"

namespace {

std::string gCorpusDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The corpus in memory, reached through a file name as the programs reach
// theirs: every open starts at its first byte and reads through FillText.
struct MemoryFile {
  int Fd;
  size_t Size;
  BoundedString Name;
};

MemoryFile MakeMemoryFile(const std::string& data) {
  MemoryFile m{};
  m.Fd = memfd_create("corpus", MFD_CLOEXEC);
  if (m.Fd < 0 || write(m.Fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    std::perror("memfd");
    std::exit(1);
  }
  m.Size = data.size();
  AssignString(m.Name, "/proc/self/fd/" + std::to_string(m.Fd));
  return m;
}

// Each corpus is read once, when a benchmark first needs it.
struct Corpus {
  MemoryFile File;
  std::vector<char> Words;  // as ReadWord delivers them, each a length byte and its characters
  size_t WordCount;
};

TextInput gInput;  // 64 KiB: not for the stack

// A corpus named NAME-ascii is NAME without accents: each accented letter
// its plain letter, every other byte from 80 hex up a '?'.
std::string CorpusText(const std::string& name) {
  const std::string ascii = "-ascii";
  if (name.size() <= ascii.size() || name.compare(name.size() - ascii.size(), ascii.size(), ascii) != 0) {
    return ReadFile(gCorpusDir + "/" + name + ".txt");
  }
  std::string text = ReadFile(gCorpusDir + "/" + name.substr(0, name.size() - ascii.size()) + ".txt");
  for (char& c : text) {
    uint8_t plain = FoldAccent(static_cast<uint8_t>(c));
    c = static_cast<char>(plain < 0x80 ? plain : '?');
  }
  return text;
}

Corpus& CorpusOf(const std::string& name) {
  static std::map<std::string, Corpus> corpora;
  auto found = corpora.find(name);
  if (found != corpora.end()) return found->second;
  Corpus& c = corpora[name];
  c.File = MakeMemoryFile(CorpusText(name));
  BoundedString w;
  c.WordCount = 0;
  OpenText(gInput, c.File.Name);
  while (ReadWord(gInput, w)) {
    c.Words.push_back(static_cast<char>(w.Length));
    c.Words.insert(c.Words.end(), w.Chars, w.Chars + w.Length);
    ++c.WordCount;
  }
  CloseText(gInput);
  return c;
}

void InsertAll(WordTree& tree, const Corpus& c) {
  Entry e{};
  for (size_t i = 0; i < c.Words.size();) {
    e.Word.Length = static_cast<uint8_t>(c.Words[i]);
    std::memcpy(e.Word.Chars, &c.Words[i + 1], e.Word.Length);
    i += 1 + e.Word.Length;
    InsertEntry(tree, e);
  }
}

// What reads the words: ReadWord, as the programs call it, or one of its
// ways.
enum class Reader { ReadWord, Avx2, Sse2, Portable };

template <Reader kReader>
bool ReadWordBy(TextInput& in, BoundedString& w) {
#if defined(WORDS_HAVE_X86_WAYS)
  if constexpr (kReader == Reader::Avx2) return ReadWordAvx2(in, w);
  if constexpr (kReader == Reader::Sse2) return ReadWordSse2(in, w);
#endif
  if constexpr (kReader == Reader::Portable) return ReadWordPortable(in, w);
  return ReadWord(in, w);
}

// The word reader alone, over the whole file; apart, so that an instruction
// count can be taken of it alone.
template <Reader kReader>
[[gnu::noinline]] void ReadAllWords(benchmark::State& state, const char* name) {
  const Corpus& c = CorpusOf(name);
  BoundedString w;
  size_t words = 0;
  for (auto _ : state) {
    OpenText(gInput, c.File.Name);
    while (ReadWordBy<kReader>(gInput, w)) ++words;
    CloseText(gInput);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.File.Size));
  state.SetItemsProcessed(static_cast<int64_t>(words));
}

void BM_ReadWord(benchmark::State& state, const char* name) { ReadAllWords<Reader::ReadWord>(state, name); }

// Each way of the reader, where the machine has it.
#if defined(WORDS_HAVE_X86_WAYS)
void BM_ReadWordAvx2(benchmark::State& state, const char* name) {
  if (ChosenWay() != Way::Avx2) {
    state.SkipWithError("no AVX2 here");
    return;
  }
  ReadAllWords<Reader::Avx2>(state, name);
}
void BM_ReadWordSse2(benchmark::State& state, const char* name) { ReadAllWords<Reader::Sse2>(state, name); }
#endif
void BM_ReadWordPortable(benchmark::State& state, const char* name) { ReadAllWords<Reader::Portable>(state, name); }

// Counting the words already read, without settling the tree.
void BM_InsertEntry(benchmark::State& state, const char* name) {
  const Corpus& c = CorpusOf(name);
  WordTree tree;
  InitTree(tree);
  for (auto _ : state) {
    InsertAll(tree, c);
    state.PauseTiming();
    ReleaseTree(tree);
    InitTree(tree);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.WordCount));
}

// Distinct words of 15 letters, each once: drawn at random, or crafted to
// want the index's first stretch of slots under a key known in advance, as
// a text can be made against a hash with no key. The crafted words are
// counted under that key (what a text made against it costs) and under the
// run's own key.
enum class Shape { Random, CraftedCountedUnderItsKey, CraftedCountedUnderTheRunsKey };

constexpr HashKey kCraftKey{0x6a09e667f3bcc909ull, 0xbb67ae8584caa73bull};
constexpr size_t kShapedWords = 20000;

const std::vector<std::string>& ShapedWords(bool crafted) {
  static std::vector<std::string> words[2];
  std::vector<std::string>& w = words[crafted];
  if (!w.empty()) return w;
  HashKey run = CurrentHashKey();
  SetHashKey(kCraftKey);
  std::mt19937_64 random(crafted ? 17 : 18);
  std::string word(15, 'A');
  while (w.size() < kShapedWords) {
    for (char& c : word) c = static_cast<char>('A' + random() % 26);
    if (!crafted || WordHash(word) >> 54 == 0) w.push_back(word);  // the first 1024 slots' share
  }
  SetHashKey(run);
  return w;
}

void BM_CountShaped(benchmark::State& state, Shape shape) {
  const std::vector<std::string>& words = ShapedWords(shape != Shape::Random);
  HashKey run = CurrentHashKey();
  if (shape == Shape::CraftedCountedUnderItsKey) SetHashKey(kCraftKey);
  WordTree tree;
  InitTree(tree);
  Entry e{};
  for (auto _ : state) {
    for (const std::string& w : words) {
      AssignString(e.Word, w);
      InsertEntry(tree, e);
    }
    SettleTree(tree);
    state.PauseTiming();
    ReleaseTree(tree);
    InitTree(tree);
    state.ResumeTiming();
  }
  ReleaseTree(tree);
  SetHashKey(run);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

// Linking the counted words into the tree. The counted tree is built once
// and put back before each settling: its index and its nodes' blocks.
void BM_SettleTree(benchmark::State& state, const char* name) {
  const Corpus& c = CorpusOf(name);
  WordTree counted;
  InitTree(counted);
  InsertAll(counted, c);
  // The words still waiting to be counted are known ones, so that settling
  // takes no new node.
  Entry first{};
  first.Word.Length = static_cast<uint8_t>(c.Words[0]);
  std::memcpy(first.Word.Chars, &c.Words[1], first.Word.Length);
  for (size_t i = 0; i < kWaitingWords; ++i) InsertEntry(counted, first);
  Counting& counting = *counted.Counter;
  size_t slotBytes = counting.Index.Size * sizeof(IndexSlot);
  std::vector<char> slots(slotBytes);
  std::memcpy(slots.data(), counting.Index.Slots, slotBytes);
  std::vector<std::vector<char>> blocks;
  for (size_t i = 0; i < counting.Pool.BlockCount; ++i) {
    blocks.emplace_back(counting.Pool.Blocks[i], counting.Pool.Blocks[i] + kNodeBlockBytes);
  }
  const Counting saved = counting;
  size_t distinct = counting.Index.Used;
  for (auto _ : state) {
    state.PauseTiming();
    std::free(counting.Index.Slots);
    counting = saved;
    counting.Index.Slots = static_cast<IndexSlot*>(std::malloc(slotBytes));
    std::memcpy(counting.Index.Slots, slots.data(), slotBytes);
    for (size_t i = 0; i < blocks.size(); ++i) std::memcpy(counting.Pool.Blocks[i], blocks[i].data(), kNodeBlockBytes);
    WordTree tree = counted;
    state.ResumeTiming();
    SettleTree(tree);
    state.PauseTiming();
    std::free(tree.Ascending);  // the index's memory, which settling keeps
    state.ResumeTiming();
  }
  ReleaseTree(counted);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * distinct));
}

// What wordcount does between the typed name and the first heading: read and
// count every word of the file, then settle the tree.
void BM_CountWords(benchmark::State& state, const char* name) {
  const Corpus& c = CorpusOf(name);
  WordTree tree;
  InitTree(tree);
  Entry current{};
  for (auto _ : state) {
    OpenText(gInput, c.File.Name);
    while (ReadWord(gInput, current.Word)) InsertEntry(tree, current);
    CloseText(gInput);
    SettleTree(tree);
    state.PauseTiming();
    ReleaseTree(tree);
    InitTree(tree);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.File.Size));
}

// The three listings of the settled tree, written to /dev/null.
void BM_Listings(benchmark::State& state, const char* name) {
  static bool bound = false;
  if (!bound) {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror("/dev/null");
      std::exit(1);
    }
    BindConsole(fd);
    bound = true;
  }
  WordTree tree;
  InitTree(tree);
  InsertAll(tree, CorpusOf(name));
  SettleTree(tree);
  for (auto _ : state) {
    ListPreOrder(tree, tree.Root, 0);
    ListInOrder(tree, tree.Root);
    ListRepeated(tree, tree.Root);
    FlushScreen();
  }
  ReleaseTree(tree);
}

template <typename Run>
void Register(const char* what, Run run, std::initializer_list<const char*> corpora) {
  for (const char* c : corpora) {
    benchmark::RegisterBenchmark((std::string(what) + "/" + c).c_str(), run, c)->Unit(benchmark::kMillisecond);
  }
}

void RegisterAll() {
  const auto texts = {"english-10x", "zipf-20k-32m", "zipf-200k-32m", "zipf-1m-32m", "derived-1m-32m"};
  const auto sorted = {"sorted-30000", "sorted-200000"};
  Register("BM_ReadWord", BM_ReadWord, texts);
  // The 20k text in UTF-8, Windows-1252, UTF-16 and ASCII, beside its code
  // page 850 form, and each way of the reader on them.
  const auto forms = {"zipf-20k-32m", "zipf-20k-32m-cp1252", "zipf-20k-32m-utf8", "zipf-20k-32m-utf16",
                      "zipf-20k-32m-ascii"};
  Register("BM_ReadWord", BM_ReadWord,
           {"zipf-20k-32m-cp1252", "zipf-20k-32m-utf8", "zipf-20k-32m-utf16", "zipf-20k-32m-ascii"});
#if defined(WORDS_HAVE_X86_WAYS)
  Register("BM_ReadWordAvx2", BM_ReadWordAvx2, forms);
  Register("BM_ReadWordSse2", BM_ReadWordSse2, forms);
#endif
  Register("BM_ReadWordPortable", BM_ReadWordPortable, forms);
  Register("BM_InsertEntry", BM_InsertEntry, texts);
  Register("BM_InsertEntry", BM_InsertEntry, sorted);
  Register("BM_SettleTree", BM_SettleTree, texts);
  Register("BM_SettleTree", BM_SettleTree, sorted);
  Register("BM_CountWords", BM_CountWords, texts);
  Register("BM_Listings", BM_Listings, texts);
  const std::pair<const char*, Shape> shapes[] = {
      {"random-15-letters", Shape::Random},
      {"crafted-counted-under-its-key", Shape::CraftedCountedUnderItsKey},
      {"crafted-counted-under-the-runs-key", Shape::CraftedCountedUnderTheRunsKey}};
  for (auto [name, shape] : shapes) {
    benchmark::RegisterBenchmark((std::string("BM_CountShaped/") + name).c_str(), BM_CountShaped, shape)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--benchmark_...] CORPUS_DIR\n", argv[0]);
    return 2;
  }
  gCorpusDir = argv[1];
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
