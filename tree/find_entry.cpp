/*
 * Descends one path by comparing words, looping rather than recursing.
 */
#include "tree/find_entry.h"

#include <string_view>

Link FindEntry(Link node, const Entry& entry) {
  std::string_view word = View(entry.Word);
  while (node != nullptr) {
    int c = WordOf(*node).compare(word);
    if (c == 0) return node;
    // Above 0, entry's word sorts before the node's.
    node = c > 0 ? node->Left : node->Right;
  }
  return nullptr;
}
