// Micro-benchmarks of the word reader, the word tree and the listings over
// the generated corpus.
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
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/textfile.h"
#include "scanner/characters.h"
#include "scanner/scanner.h"
#include "scanner/ways.h"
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

const MemoryFile& Corpus() {
  static MemoryFile m = MakeMemoryFile(ReadFile(gCorpusDir + "/corpus-32m.txt"));
  return m;
}

const MemoryFile& Utf8Corpus() {
  static MemoryFile m = MakeMemoryFile(ReadFile(gCorpusDir + "/corpus-32m-utf8.txt"));
  return m;
}

// The corpus without accents: each accented letter its plain letter, every
// other byte from 80 hex up a '?'.
const MemoryFile& AsciiCorpus() {
  static MemoryFile m = [] {
    std::string text = ReadFile(gCorpusDir + "/corpus-32m.txt");
    for (char& c : text) {
      uint8_t plain = FoldAccent(static_cast<uint8_t>(c));
      c = static_cast<char>(plain < 0x80 ? plain : '?');
    }
    return MakeMemoryFile(text);
  }();
  return m;
}

TextInput gInput;  // 64 KiB: not for the stack

// The words of a text as ReadWord delivers them, each a length byte and its
// characters.
std::vector<char> WordsOf(const MemoryFile& file, size_t& count) {
  std::vector<char> words;
  BoundedString w;
  count = 0;
  OpenText(gInput, file.Name);
  while (ReadWord(gInput, w)) {
    words.push_back(static_cast<char>(w.Length));
    words.insert(words.end(), w.Chars, w.Chars + w.Length);
    ++count;
  }
  CloseText(gInput);
  return words;
}

struct WordList {
  std::vector<char> Packed;
  size_t Count;
};

const WordList& NaturalWords() {
  static WordList list = [] {
    WordList l;
    l.Packed = WordsOf(Corpus(), l.Count);
    return l;
  }();
  return list;
}

const WordList& SortedWords() {
  static WordList list = [] {
    WordList l{{}, 0};
    std::istringstream lines(ReadFile(gCorpusDir + "/sorted-5000.txt"));
    for (std::string line; std::getline(lines, line);) {
      l.Packed.push_back(static_cast<char>(line.size()));
      l.Packed.insert(l.Packed.end(), line.begin(), line.end());
      ++l.Count;
    }
    return l;
  }();
  return list;
}

void InsertAll(WordTree& tree, const WordList& list) {
  Entry e{};
  for (size_t i = 0; i < list.Packed.size();) {
    e.Word.Length = static_cast<uint8_t>(list.Packed[i]);
    std::memcpy(e.Word.Chars, &list.Packed[i + 1], e.Word.Length);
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

// Apart, so that an instruction count can be taken of it alone.
template <Reader kReader>
[[gnu::noinline]] void ReadAllWords(benchmark::State& state, const MemoryFile& file) {
  BoundedString w;
  size_t words = 0;
  for (auto _ : state) {
    OpenText(gInput, file.Name);
    while (ReadWordBy<kReader>(gInput, w)) ++words;
    CloseText(gInput);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Size));
  state.SetItemsProcessed(static_cast<int64_t>(words));
}

void BM_ReadWord(benchmark::State& state) { ReadAllWords<Reader::ReadWord>(state, Corpus()); }
BENCHMARK(BM_ReadWord)->Unit(benchmark::kMillisecond);

// The same text in UTF-8.
void BM_ReadWordUtf8(benchmark::State& state) { ReadAllWords<Reader::ReadWord>(state, Utf8Corpus()); }
BENCHMARK(BM_ReadWordUtf8)->Unit(benchmark::kMillisecond);

// The same text in ASCII.
void BM_ReadWordAscii(benchmark::State& state) { ReadAllWords<Reader::ReadWord>(state, AsciiCorpus()); }
BENCHMARK(BM_ReadWordAscii)->Unit(benchmark::kMillisecond);

enum class Form { CodePage850, Utf8, Ascii };

const MemoryFile& CorpusIn(Form form) {
  switch (form) {
    case Form::Utf8: return Utf8Corpus();
    case Form::Ascii: return AsciiCorpus();
    default: return Corpus();
  }
}

// Each way of the reader on each form of the text, where the machine has it.
#if defined(WORDS_HAVE_X86_WAYS)
void BM_ReadWordAvx2(benchmark::State& state, Form form) {
  if (ChosenWay() != Way::Avx2) {
    state.SkipWithError("no AVX2 here");
    return;
  }
  ReadAllWords<Reader::Avx2>(state, CorpusIn(form));
}
BENCHMARK_CAPTURE(BM_ReadWordAvx2, CodePage850, Form::CodePage850)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWordAvx2, Utf8, Form::Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWordAvx2, Ascii, Form::Ascii)->Unit(benchmark::kMillisecond);

void BM_ReadWordSse2(benchmark::State& state, Form form) { ReadAllWords<Reader::Sse2>(state, CorpusIn(form)); }
BENCHMARK_CAPTURE(BM_ReadWordSse2, CodePage850, Form::CodePage850)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWordSse2, Utf8, Form::Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWordSse2, Ascii, Form::Ascii)->Unit(benchmark::kMillisecond);
#endif

void BM_ReadWordPortable(benchmark::State& state, Form form) { ReadAllWords<Reader::Portable>(state, CorpusIn(form)); }
BENCHMARK_CAPTURE(BM_ReadWordPortable, CodePage850, Form::CodePage850)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWordPortable, Utf8, Form::Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWordPortable, Ascii, Form::Ascii)->Unit(benchmark::kMillisecond);

// Natural text, and distinct words in ascending order: the tree is one chain.
void BM_InsertEntry(benchmark::State& state, bool sorted) {
  const WordList& list = sorted ? SortedWords() : NaturalWords();
  WordTree tree;
  InitTree(tree);
  for (auto _ : state) {
    InsertAll(tree, list);
    state.PauseTiming();
    ReleaseTree(tree);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.Count));
}
BENCHMARK_CAPTURE(BM_InsertEntry, Natural, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InsertEntry, Sorted, true)->Unit(benchmark::kMillisecond);

// The counting loop of wordcount: read, then count, every word of the file.
void BM_CountWords(benchmark::State& state) {
  const MemoryFile& file = Corpus();
  WordTree tree;
  InitTree(tree);
  Entry current{};
  for (auto _ : state) {
    OpenText(gInput, file.Name);
    while (ReadWord(gInput, current.Word)) InsertEntry(tree, current);
    CloseText(gInput);
    state.PauseTiming();
    ReleaseTree(tree);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Size));
}
BENCHMARK(BM_CountWords)->Unit(benchmark::kMillisecond);

// The three listings of the corpus's tree, written to /dev/null.
void BM_Listings(benchmark::State& state) {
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
  InsertAll(tree, NaturalWords());
  for (auto _ : state) {
    ListPreOrder(tree.Root, 0);
    ListInOrder(tree.Root);
    ListRepeated(tree.Root);
    FlushScreen();
  }
  ReleaseTree(tree);
}
BENCHMARK(BM_Listings)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--benchmark_...] CORPUS_DIR\n", argv[0]);
    return 2;
  }
  gCorpusDir = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
