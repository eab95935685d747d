// Writes the benchmark corpora: Portuguese-like text in code page 850, in
// DOS lines of about 70 bytes, with words drawn from a Zipf-like
// distribution over a vocabulary of 20,000, 200,000 or 1,000,000 words, and
// lists of distinct words in ascending order. The same seed gives the same
// bytes.
//
//   make_corpus [--large] DIR [SEED]
//
// DIR/zipf-20k-{16,32,64,256}m.txt share one vocabulary; DIR/zipf-200k-32m.txt
// and DIR/zipf-1m-32m.txt have their own; DIR/zipf-20k-32m-utf8.txt,
// -cp1252.txt and -utf16.txt are zipf-20k-32m.txt in UTF-8, in Windows-1252
// and in UTF-16 little-endian behind its byte-order mark, character for
// character. DIR/sorted-30000.txt and
// DIR/sorted-200000.txt hold distinct words as the word reader delivers them
// (upper case, accents folded), one a line, in byte order.
// DIR/derived-1m-32m.txt draws from 1,000,000 words derived from shared
// roots, as a word list has them. With --large, only DIR/zipf-1m-1g.txt:
// 1 GiB of the vocabulary of zipf-1m-32m.txt.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tests/lib/cp850_form.h"
#include "tests/lib/letters.h"
#include "tests/lib/utf8.h"

namespace {

constexpr size_t kLineWidth = 70;
// A little above 1, as the long tail of real text falls off faster than
// 1/rank: 32 MiB then hold about 163,000 distinct words of the 200k-word
// vocabulary and 345,000 of the 1M-word one.
constexpr double kZipfExponent = 1.17;

struct Random {
  uint64_t State;
};

uint64_t NextRandom(Random& r) {  // splitmix64
  uint64_t z = (r.State += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

double Uniform(Random& r) { return static_cast<double>(NextRandom(r) >> 11) * 0x1.0p-53; }

size_t Below(Random& r, size_t n) { return static_cast<size_t>(NextRandom(r) % n); }

bool Chance(Random& r, double p) { return Uniform(r) < p; }

// Lower-case UTF-8 (ASCII and the accented letters) to code page 850.
std::string ToCodePage(std::string_view utf8) { return CodePage850Form(utf8); }

// A word as the word reader delivers it.
std::string Folded(const std::string& word) {
  std::string out;
  for (char ch : word) out += static_cast<char>(NormalOf(static_cast<uint8_t>(ch)));
  return out;
}

uint8_t FoldOf(char ch) { return LetterTable().Fold[static_cast<uint8_t>(ch)]; }

std::string WithoutAccents(const std::string& word) {
  std::string out;
  for (char ch : word) out += FoldOf(ch) != 0 ? static_cast<char>(FoldOf(ch)) : ch;
  return out;
}

char UpperOf(char ch) { return static_cast<char>(LetterTable().Capital[static_cast<uint8_t>(ch)]); }

bool HasAccent(const std::string& word) {
  for (char ch : word) {
    if (FoldOf(ch) != 0) return true;
  }
  return false;
}

// The commonest words of the language, in about their order of frequency.
constexpr const char* kCommon[] = {
    "de",        "a",      "o",       "que",  "e",     "do",    "da",     "em",    "um",     "para",     "é",
    "com",       "não",    "uma",     "os",   "no",    "se",    "na",     "por",   "mais",   "as",       "dos",
    "como",      "mas",    "foi",     "ao",   "ele",   "das",   "tem",    "à",     "seu",    "sua",      "ou",
    "ser",       "quando", "muito",   "há",   "nos",   "já",    "está",   "eu",    "também", "só",       "pelo",
    "pela",      "até",    "isso",    "ela",  "entre", "era",   "depois", "sem",   "mesmo",  "aos",      "ter",
    "seus",      "quem",   "nas",     "me",   "esse",  "eles",  "estão",  "você",  "tinha",  "foram",    "essa",
    "num",       "nem",    "suas",    "meu",  "às",    "minha", "têm",    "numa",  "pelos",  "elas",     "havia",
    "seja",      "qual",   "será",    "nós",  "tenho", "lhe",   "deles",  "essas", "esses",  "pelas",    "este",
    "fosse",     "dele",   "tu",      "te",   "vocês", "vos",   "lhes",   "meus",  "minhas", "teu",      "tua",
    "nosso",     "nossa",  "coração", "ação", "nação", "razão", "então",  "porém", "além",   "após",     "através",
    "país",      "lá",     "aí",      "até",  "pôr",   "avô",   "avó",    "pôde",  "têxtil", "lingüiça", "agüentar",
    "cinqüenta",
};

constexpr const char* kOnsets[] = {"",   "",   "",   "b",  "c",  "d",  "f",  "g",  "j",  "l",  "m",  "n",  "p",
                                   "r",  "s",  "t",  "v",  "ch", "lh", "nh", "br", "cr", "dr", "fr", "gr", "pr",
                                   "tr", "bl", "cl", "fl", "pl", "qu", "gu", "x",  "z",  "rr", "ss", "c"};
constexpr const char* kVowels[] = {"a", "a", "a", "e", "e",  "e",  "i",  "i",  "o",
                                   "o", "o", "u", "u", "ei", "ou", "ai", "io", "ia"};
constexpr const char* kStressed[] = {"á", "é", "í", "ó", "ú", "â", "ê", "ô", "ã"};
constexpr const char* kCodas[] = {"", "", "", "", "", "s", "r", "l", "m", "n", "x"};
constexpr const char* kSuffixes[] = {
    "",      "",      "",      "",        "a",    "o",     "as",    "os",    "ar",   "er",   "ir",    "ado",
    "ada",   "ados",  "adas",  "ido",     "ida",  "ção",   "ções",  "mente", "inho", "inha", "ável",  "ível",
    "ista",  "ismo",  "eza",   "dade",    "ão",   "ões",   "ês",    "ém",    "ário", "ária", "ância", "ência",
    "ógico", "ética", "ando",  "endo",    "indo", "ava",   "avam",  "ia",    "iam",  "ou",   "aram",  "eram",
    "aria",  "eria",  "íamos", "ássemos", "ões",  "âmica", "ônico", "ênio",  "úcia", "agem", "ura",   "or"};

std::string MakeRoot(Random& r, size_t syllables) {
  std::string w;
  for (size_t s = 0; s < syllables; ++s) {
    w += kOnsets[Below(r, std::size(kOnsets))];
    w += Chance(r, 0.06) ? kStressed[Below(r, std::size(kStressed))] : kVowels[Below(r, std::size(kVowels))];
    if (s + 1 < syllables || Chance(r, 0.3)) w += kCodas[Below(r, std::size(kCodas))];
  }
  return w;
}

// Ranked words in code page 850, lower case, distinct after folding: short
// words first, as in real text.
std::vector<std::string> MakeVocabulary(Random& r, size_t size) {
  std::vector<std::string> words;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& w) {
    if (!w.empty() && seen.insert(Folded(w)).second) words.push_back(w);
  };
  for (const char* w : kCommon) add(ToCodePage(w));
  struct Ranked {
    double Key;
    std::string Word;
  };
  std::vector<Ranked> made;
  while (words.size() + made.size() < size) {
    size_t syllables = 1 + Below(r, 2) + Below(r, 2) + Below(r, 2);
    std::string w = ToCodePage(MakeRoot(r, syllables)) + ToCodePage(kSuffixes[Below(r, std::size(kSuffixes))]);
    // A few words carry digits or an underscore, as codes and names do.
    if (Chance(r, 0.01)) {
      if (Chance(r, 0.5)) w += '_';
      w += std::to_string(Below(r, 1000));
    }
    if (w.empty() || !seen.insert(Folded(w)).second) continue;
    made.push_back({static_cast<double>(w.size()) + 4.0 * Uniform(r), w});
  }
  std::stable_sort(made.begin(), made.end(), [](const Ranked& a, const Ranked& b) { return a.Key < b.Key; });
  for (Ranked& m : made) words.push_back(std::move(m.Word));
  return words;
}

// The words of a word list: a root, often behind a prefix, in many derived
// forms, so that words next to each other in order share long beginnings.
std::vector<std::string> MakeDerivedVocabulary(Random& r, size_t size) {
  static const char* const kPrefixes[] = {"", "", "", "des", "re", "in", "com", "sobre", "contra", "inter", "auto"};
  std::vector<std::string> words;
  std::unordered_set<std::string> seen;
  for (const char* w : kCommon) {
    std::string c = ToCodePage(w);
    if (seen.insert(Folded(c)).second) words.push_back(c);
  }
  struct Ranked {
    double Key;
    std::string Word;
  };
  std::vector<Ranked> made;
  while (words.size() + made.size() < size) {
    std::string root =
        ToCodePage(std::string(kPrefixes[Below(r, std::size(kPrefixes))]) + MakeRoot(r, 2 + Below(r, 3)));
    for (size_t forms = 4 + Below(r, 28); forms > 0 && words.size() + made.size() < size; --forms) {
      std::string w = root + ToCodePage(kSuffixes[Below(r, std::size(kSuffixes))]);
      if (Chance(r, 0.4)) w += ToCodePage(kSuffixes[Below(r, std::size(kSuffixes))]);
      if (!seen.insert(Folded(w)).second) continue;
      made.push_back({static_cast<double>(w.size()) + 8.0 * Uniform(r), w});
    }
  }
  std::stable_sort(made.begin(), made.end(), [](const Ranked& a, const Ranked& b) { return a.Key < b.Key; });
  for (Ranked& m : made) words.push_back(std::move(m.Word));
  return words;
}

std::vector<double> ZipfTable(size_t n) {
  std::vector<double> cumulative(n);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    sum += 1.0 / std::pow(static_cast<double>(i + 1), kZipfExponent);
    cumulative[i] = sum;
  }
  for (double& c : cumulative) c /= sum;
  return cumulative;
}

size_t DrawRank(Random& r, const std::vector<double>& cumulative) {
  double u = Uniform(r);
  size_t rank = static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
  return rank < cumulative.size() ? rank : cumulative.size() - 1;
}

// Tokens that are no words of the reader, or that it splits: numbers,
// ordinals (º and ª of code page 850), foreign letters outside the fold table.
std::string MakeOddToken(Random& r) {
  switch (Below(r, 6)) {
    case 0: return std::to_string(1500 + Below(r, 530));
    case 1: return std::to_string(Below(r, 100)) + "," + std::to_string(Below(r, 100));
    case 2: return "n\xa7 " + std::to_string(1 + Below(r, 300));
    case 3: return std::to_string(1 + Below(r, 20)) + "\xa6";
    case 4: return "cr\x8ame";  // è
    default: return "ni\xa4o";  // ñ
  }
}

struct Writer {
  FILE* File;
  std::string Line;
  size_t Written;
};

void EndTextLine(Writer& w) {
  w.Line += "\r\n";
  std::fwrite(w.Line.data(), 1, w.Line.size(), w.File);
  w.Written += w.Line.size();
  w.Line.clear();
}

void PutToken(Writer& w, const std::string& token) {
  if (!w.Line.empty() && w.Line.size() + 1 + token.size() > kLineWidth) EndTextLine(w);
  if (!w.Line.empty()) w.Line += ' ';
  w.Line += token;
}

void WriteCorpus(const std::string& path, size_t size, const std::vector<std::string>& vocabulary, uint64_t seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  static char buffer[1 << 20];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  Random r{seed};
  std::vector<double> zipf = ZipfTable(vocabulary.size());
  Writer w{f, {}, 0};
  size_t sentenceLeft = 0;
  size_t lines = 0;
  while (w.Written < size) {
    bool starts = sentenceLeft == 0;
    if (starts) sentenceLeft = 4 + Below(r, 18);
    if (Chance(r, 0.02)) PutToken(w, MakeOddToken(r));
    std::string word = vocabulary[DrawRank(r, zipf)];
    if (HasAccent(word) && Chance(r, 0.05)) word = WithoutAccents(word);
    double shape = Uniform(r);
    if (shape < 0.003) {
      for (char& c : word) c = UpperOf(c);
    } else if (starts || shape < 0.02) {
      word[0] = UpperOf(word[0]);
    }
    if (Chance(r, 0.01)) word.insert(word.begin(), Chance(r, 0.5) ? '"' : '(');
    if (--sentenceLeft == 0) {
      word += Chance(r, 0.9) ? "." : Chance(r, 0.5) ? "?" : "!";
    } else if (Chance(r, 0.08)) {
      word += Chance(r, 0.85) ? "," : Chance(r, 0.5) ? ";" : ":";
    }
    size_t before = w.Written;
    PutToken(w, word);
    if (w.Written != before && ++lines % 24 == 0) {  // a paragraph ends
      EndTextLine(w);
      EndTextLine(w);
    }
  }
  if (!w.Line.empty()) EndTextLine(w);
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

enum class Form { Utf8, Windows1252, Utf16 };

// A byte of the corpus in the form.
std::string FormOfByte(uint8_t c, Form form) {
  char32_t u = c < 0x80 ? c : kCodePage850[c - 0x80];
  switch (form) {
    case Form::Utf8: return Utf8Of(u);
    case Form::Windows1252: return std::string(1, u < 0x80 || (u >= 0xC0 && u <= 0xFF) ? static_cast<char>(u) : '?');
    case Form::Utf16: return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  }
  return {};
}

void WriteForm(const std::string& from, const std::string& to, Form form) {
  FILE* in = std::fopen(from.c_str(), "rb");
  FILE* out = std::fopen(to.c_str(), "wb");
  if (in == nullptr || out == nullptr) {
    std::perror(in == nullptr ? from.c_str() : to.c_str());
    std::exit(1);
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  if (form == Form::Utf16) std::fwrite("\xFF\xFE", 1, 2, out);
  for (int c; (c = std::getc(in)) != EOF;) {
    std::string u = FormOfByte(static_cast<uint8_t>(c), form);
    std::fwrite(u.data(), 1, u.size(), out);
  }
  std::fclose(in);
  if (std::fclose(out) != 0) {
    std::perror(to.c_str());
    std::exit(1);
  }
}

// count words spread evenly over the vocabulary, in DOS lines.
void WriteSortedList(const std::string& path, const std::vector<std::string>& vocabulary, size_t count) {
  std::vector<std::string> words;
  size_t step = vocabulary.size() / count;
  for (size_t i = 0; i < vocabulary.size() && words.size() < count; i += step) {
    words.push_back(Folded(vocabulary[i]));
  }
  std::sort(words.begin(), words.end());  // std::string compares as unsigned bytes
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (const std::string& w : words) std::fprintf(f, "%s\r\n", w.c_str());
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool large = argc > 1 && std::string_view(argv[1]) == "--large";
  if (argc - large < 2 || argc - large > 3) {
    std::fprintf(stderr, "usage: %s [--large] DIR [SEED]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1 + large];
  uint64_t seed = argc - large == 3 ? std::strtoull(argv[2 + large], nullptr, 0) : 850;
  constexpr size_t kMiB = size_t{1} << 20;
  Random r{seed};
  if (large) {
    // The 1M-word vocabulary of zipf-1m-32m.txt, drawn again.
    MakeVocabulary(r, 20000);
    MakeVocabulary(r, 200000);
    WriteCorpus(dir + "/zipf-1m-1g.txt", 1024 * kMiB, MakeVocabulary(r, 1000000), seed * 8 + 8);
    return 0;
  }
  std::vector<std::string> vocabulary = MakeVocabulary(r, 20000);
  WriteCorpus(dir + "/zipf-20k-16m.txt", 16 * kMiB, vocabulary, seed * 8 + 1);
  WriteCorpus(dir + "/zipf-20k-32m.txt", 32 * kMiB, vocabulary, seed * 8 + 2);
  WriteForm(dir + "/zipf-20k-32m.txt", dir + "/zipf-20k-32m-utf8.txt", Form::Utf8);
  WriteForm(dir + "/zipf-20k-32m.txt", dir + "/zipf-20k-32m-cp1252.txt", Form::Windows1252);
  WriteForm(dir + "/zipf-20k-32m.txt", dir + "/zipf-20k-32m-utf16.txt", Form::Utf16);
  WriteCorpus(dir + "/zipf-20k-64m.txt", 64 * kMiB, vocabulary, seed * 8 + 3);
  WriteCorpus(dir + "/zipf-20k-256m.txt", 256 * kMiB, vocabulary, seed * 8 + 4);
  vocabulary = MakeVocabulary(r, 200000);
  WriteCorpus(dir + "/zipf-200k-32m.txt", 32 * kMiB, vocabulary, seed * 8 + 5);
  vocabulary = MakeVocabulary(r, 1000000);
  WriteCorpus(dir + "/zipf-1m-32m.txt", 32 * kMiB, vocabulary, seed * 8 + 6);
  WriteSortedList(dir + "/sorted-30000.txt", vocabulary, 30000);
  WriteSortedList(dir + "/sorted-200000.txt", vocabulary, 200000);
  vocabulary = MakeDerivedVocabulary(r, 1000000);
  WriteCorpus(dir + "/derived-1m-32m.txt", 32 * kMiB, vocabulary, seed * 8 + 7);
  return 0;
}
