// Plain unbalanced insertion and the three listings, written from their
// rules over std::string, for comparison with the word tree.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PlainNode {
  std::string Word;
  uint64_t Count;
  int Parent, Left, Right;  // -1 for none
};

struct PlainTree {
  std::vector<PlainNode> Nodes;
  int Root = -1;
};

// std::string orders as the words do: unsigned bytes, then the shorter first.
inline int PlainFind(const PlainTree& t, const std::string& w) {
  for (int p = t.Root; p >= 0;) {
    int c = w.compare(t.Nodes[p].Word);
    if (c == 0) return p;
    p = c < 0 ? t.Nodes[p].Left : t.Nodes[p].Right;
  }
  return -1;
}

inline void PlainInsert(PlainTree& t, const std::string& w) {
  int parent = -1;
  bool right = false;
  for (int p = t.Root; p >= 0; p = right ? t.Nodes[p].Right : t.Nodes[p].Left) {
    int c = w.compare(t.Nodes[p].Word);
    if (c == 0) {
      ++t.Nodes[p].Count;
      return;
    }
    parent = p;
    right = c > 0;
  }
  int id = static_cast<int>(t.Nodes.size());
  t.Nodes.push_back({w, 1, parent, -1, -1});
  if (parent < 0) {
    t.Root = id;
  } else if (right) {
    t.Nodes[parent].Right = id;
  } else {
    t.Nodes[parent].Left = id;
  }
}

inline std::string PlainLine(const std::string& word, uint64_t count, int64_t depth = 0) {
  return std::string(depth > 0 ? static_cast<size_t>(depth) : 0, ' ') + word + " - " + std::to_string(count) + "\r\n";
}

// The subtree of node, the whole tree by default.
inline std::string PlainPreOrder(const PlainTree& t, int64_t depth = 0, int node = -2) {
  std::string out;
  std::vector<std::pair<int, int64_t>> stack;
  int top = node == -2 ? t.Root : node;
  if (top >= 0) stack.push_back({top, depth});
  while (!stack.empty()) {
    auto [p, d] = stack.back();
    stack.pop_back();
    out += PlainLine(t.Nodes[p].Word, t.Nodes[p].Count, d);
    if (t.Nodes[p].Right >= 0) stack.push_back({t.Nodes[p].Right, d + 1});
    if (t.Nodes[p].Left >= 0) stack.push_back({t.Nodes[p].Left, d + 1});
  }
  return out;
}

// The subtree of node, the whole tree by default.
inline std::string PlainInOrder(const PlainTree& t, bool repeatedOnly = false, int node = -2) {
  std::string out;
  std::vector<int> stack;
  for (int p = node == -2 ? t.Root : node; p >= 0 || !stack.empty();) {
    for (; p >= 0; p = t.Nodes[p].Left) stack.push_back(p);
    p = stack.back();
    stack.pop_back();
    if (!repeatedOnly || t.Nodes[p].Count != 1) out += PlainLine(t.Nodes[p].Word, t.Nodes[p].Count);
    p = t.Nodes[p].Right;
  }
  return out;
}
