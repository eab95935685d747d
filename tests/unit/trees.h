// Word trees for the unit tests, and word sequences of several kinds to fill
// them with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tests/lib/lcg.h"
#include "tree/tree.h"

// Nodes are never released, as in the programs; the trees stay reachable to
// the end so that the leak checker does not count them.
inline WordTree& NewTree() {
  static auto* trees = new std::deque<WordTree>;
  trees->emplace_back();
  InitTree(trees->back());
  return trees->back();
}

inline void InsertWord(WordTree& t, std::string_view word) {
  // The bytes behind the word hold what a longer word left there, as in the
  // programs' reused word buffer.
  static Entry buffer = [] {
    Entry e;
    std::fill(std::begin(e.Word.Chars), std::end(e.Word.Chars), 'Z');
    return e;
  }();
  AssignString(buffer.Word, word);
  buffer.Count = 12345;
  InsertEntry(t, buffer);
}

// A new tree that has counted the words and is settled.
template <typename Words>
WordTree& SettledTree(const Words& words) {
  WordTree& t = NewTree();
  for (std::string_view w : words) InsertWord(t, w);
  SettleTree(t);
  return t;
}

inline WordTree& SettledTree(std::initializer_list<std::string_view> words) {
  return SettledTree<std::initializer_list<std::string_view>>(words);
}

enum class WordKind { Natural, Sorted, ReverseSorted, Random, Repetitive, SharedHead, EveryLength };

constexpr WordKind kWordKinds[] = {WordKind::Natural,    WordKind::Sorted,     WordKind::ReverseSorted,
                                   WordKind::Random,     WordKind::Repetitive, WordKind::SharedHead,
                                   WordKind::EveryLength};

inline const char* NameOf(WordKind kind) {
  switch (kind) {
    case WordKind::Natural: return "Natural";
    case WordKind::Sorted: return "Sorted";
    case WordKind::ReverseSorted: return "ReverseSorted";
    case WordKind::Random: return "Random";
    case WordKind::Repetitive: return "Repetitive";
    case WordKind::SharedHead: return "SharedHead";
    case WordKind::EveryLength: return "EveryLength";
  }
  return "?";
}

// Words as the word reader makes them, of lengths 1 to 255, many of them
// beginning alike: the most frequent first and the short ones most often.
inline std::vector<std::string> Vocabulary(Lcg& r, size_t size) {
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  const std::string prefixes[] = {"",
                                  "ABCDEFG",
                                  "ABCDEFGH",
                                  "ABCDEFGHI",
                                  "PALAVRA_LONGA_1",
                                  "PALAVRA_LONGA_12",
                                  "PALAVRA_LONGA_123",
                                  "PALAVRA_LONGA_1234567890_ABCDEFGHIJKLMNO",
                                  std::string(250, 'W')};
  std::vector<std::string> words;
  for (size_t i = 0; i < size; ++i) {
    std::string w = prefixes[i % 2 == 0 ? 0 : r.Below(std::size(prefixes))];
    w.push_back(alphabet[r.Below(26)]);
    for (uint32_t len = r.Below(w.size() > 1 ? 4 : 7); len > 0; --len)
      w.push_back(alphabet[r.Below(sizeof alphabet - 1)]);
    words.push_back(w.substr(0, 255));
  }
  return words;
}

// The words in the order they are counted.
inline std::vector<std::string> WordsOf(WordKind kind) {
  Lcg r{static_cast<uint32_t>(kind) + 7};
  std::vector<std::string> out;
  switch (kind) {
    case WordKind::Natural: {
      // Small ranks far more often, so that many words repeat.
      std::vector<std::string> v = Vocabulary(r, 4000);
      for (int i = 0; i < 30000; ++i) out.push_back(v[r.Below(r.Below(static_cast<uint32_t>(v.size())) + 1)]);
      break;
    }
    case WordKind::Sorted:
    case WordKind::ReverseSorted: {
      std::vector<std::string> v = Vocabulary(r, 3000);
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      if (kind == WordKind::ReverseSorted) std::reverse(v.begin(), v.end());
      for (const std::string& w : v) out.insert(out.end(), 1 + r.Below(3), w);
      break;
    }
    case WordKind::Random: {
      // Any bytes, a zero among them, as InsertEntry takes any word.
      for (int i = 0; i < 20000; ++i) {
        std::string w;
        for (uint32_t len = r.Below(r.Below(40) + 1); len > 0; --len) w.push_back(static_cast<char>(r.Below(256)));
        out.push_back(w);
      }
      break;
    }
    case WordKind::Repetitive: {
      const char* few[] = {"O", "GATO", "E", "O", "RATO", "ROEU", "A", "ROUPA", "DO", "REI", "DE", "ROMA"};
      for (int i = 0; i < 50000; ++i) out.push_back(few[i % 7 == 3 ? r.Below(std::size(few)) : i % std::size(few)]);
      break;
    }
    case WordKind::SharedHead: {
      // The first 16 bytes of the index's slot hold the length and the first
      // 15 characters: words that share 16 characters, and 15, differ only
      // behind them.
      const std::string heads[] = {"PALAVRACOMPRIDA_", "PALAVRACOMPRIDA"};
      std::vector<std::string> v;
      for (int i = 0; i < 1500; ++i) {
        std::string w = heads[i % 2];
        for (uint32_t len = r.Below(3) == 0 ? r.Below(240) : r.Below(12); len > 0; --len)
          w.push_back("AB1_"[r.Below(4)]);
        v.push_back(w);
      }
      for (int i = 0; i < 12000; ++i) out.push_back(v[r.Below(static_cast<uint32_t>(v.size()))]);
      break;
    }
    case WordKind::EveryLength: {
      std::vector<std::string> v;
      for (size_t len = 1; len <= 255; ++len) {
        v.push_back(std::string(len, 'M'));
        std::string w;
        for (size_t i = 0; i < len; ++i) w.push_back("AMZ"[r.Below(3)]);
        v.push_back(w);
      }
      for (int i = 0; i < 4000; ++i) out.push_back(v[r.Below(static_cast<uint32_t>(v.size()))]);
      break;
    }
  }
  return out;
}
