// Holds a settled word tree to the tree of plain insertion: the same words,
// counts, shape and Parent links, and FindEntry finding exactly its words
// among them and the words next to them. Each check gives the first
// difference it meets, or "" when there is none.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/bounded_string.h"
#include "tests/lib/hex.h"
#include "tests/lib/plain_tree.h"
#include "tree/find_entry.h"  // internal: a word looked up
#include "tree/tree.h"

// An entry for word whose bytes behind the word, and whose count, are junk
// that the tree must not look at.
inline Entry JunkEntry(std::string_view word, size_t salt = 0) {
  Entry e;
  std::memset(e.Word.Chars, static_cast<int>(salt * 37 + 5) & 0xff, sizeof e.Word.Chars);
  AssignString(e.Word, word);
  e.Count = 0xC0FFEE00u + salt;
  return e;
}

inline std::string Unlike(const char* what, std::string_view word) {
  return std::string(what) + " (word " + Hex(word) + ", " + std::to_string(word.size()) + " bytes)";
}

inline std::string ShapeDifference(const WordTree& tree, const PlainTree& plain) {
  if ((tree.Root == nullptr) != (plain.Root < 0)) return "root present or missing unlike plain insertion";
  struct Step {
    Link Node;
    Link Parent;
    int Plain;
  };
  std::vector<Step> stack;
  if (tree.Root != nullptr) stack.push_back({tree.Root, nullptr, plain.Root});
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    const PlainNode& p = plain.Nodes[s.Plain];
    if (WordOf(*s.Node) != p.Word) return Unlike("node word differs from plain insertion", p.Word);
    if (s.Node->Count != p.Count) return Unlike("node count differs", p.Word);
    if (s.Node->Parent != s.Parent) return Unlike("Parent is not the node above", p.Word);
    if ((s.Node->Left == nullptr) != (p.Left < 0)) return Unlike("Left differs from plain insertion", p.Word);
    if ((s.Node->Right == nullptr) != (p.Right < 0)) return Unlike("Right differs from plain insertion", p.Word);
    if (s.Node->Right != nullptr) stack.push_back({s.Node->Right, s.Node, p.Right});
    if (s.Node->Left != nullptr) stack.push_back({s.Node->Left, s.Node, p.Left});
  }
  return "";
}

// Every word of the tree, and the words one letter longer or shorter, or
// followed by a zero byte.
inline std::string FindDifference(const WordTree& tree, const PlainTree& plain) {
  for (size_t i = 0; i < plain.Nodes.size(); ++i) {
    const std::string& w = plain.Nodes[i].Word;
    const std::string probes[] = {w, w + 'A', w + '\0', w.substr(0, w.empty() ? 0 : w.size() - 1)};
    for (const std::string& probe : probes) {
      if (probe.size() > static_cast<size_t>(kMaxLength)) continue;
      int p = PlainFind(plain, probe);
      Link n = FindEntry(tree.Root, JunkEntry(probe, i));
      if ((n == nullptr) != (p < 0)) return Unlike("FindEntry disagrees with plain insertion", probe);
      if (n != nullptr && (WordOf(*n) != probe || n->Count != plain.Nodes[p].Count))
        return Unlike("FindEntry gives another word or count", probe);
    }
  }
  return "";
}
