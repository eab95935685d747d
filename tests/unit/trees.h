// Word trees for the unit tests.
#pragma once

#include <deque>

#include "tree/tree.h"

// Nodes are never released, as in the programs; the trees stay reachable to
// the end so that the leak checker does not count them.
inline WordTree& NewTree() {
  static auto* trees = new std::deque<WordTree>;
  trees->emplace_back();
  InitTree(trees->back());
  return trees->back();
}
