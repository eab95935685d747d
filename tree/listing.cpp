// The three listings, each a walk with its path kept on the heap, so that no
// tree is too deep for them.
#include <cstdlib>

#include "tree/tree.h"

namespace {

struct Pending {
  Link Node;
  int64_t Depth;
};

struct PendingStack {
  Pending* Items;
  size_t Count;
  size_t Capacity;
};

void Push(PendingStack& s, Link node, int64_t depth) {
  if (s.Count == s.Capacity) {
    s.Capacity = s.Capacity == 0 ? 64 : s.Capacity * 2;
    s.Items = static_cast<Pending*>(ResizeBlock(s.Items, s.Capacity * sizeof(Pending)));
  }
  s.Items[s.Count++] = Pending{node, depth};
}

void WriteEntryLine(const Node& n) {
  WriteText(WordOf(n));
  WriteText(" - ");
  WriteCount(n.Count);
  EndLine();
}

void ListAscending(Link node, bool repeatedOnly) {
  PendingStack stack{};
  for (Link p = node; p != nullptr || stack.Count > 0;) {
    for (; p != nullptr; p = p->Left) {
      // Its right subtree comes after its left one: time enough to fetch it.
      __builtin_prefetch(p->Right);
      Push(stack, p, 0);
    }
    p = stack.Items[--stack.Count].Node;
    if (!repeatedOnly || p->Count != 1) WriteEntryLine(*p);
    p = p->Right;
  }
  std::free(stack.Items);
}

}  // namespace

void ListPreOrder(Link node, int64_t depth) {
  PendingStack stack{};
  if (node != nullptr) Push(stack, node, depth);
  while (stack.Count > 0) {
    Pending top = stack.Items[--stack.Count];
    if (top.Depth > 0) WriteBlanks(static_cast<uint64_t>(top.Depth));
    WriteEntryLine(*top.Node);
    if (top.Node->Right != nullptr) {
      // It comes after the whole left subtree: time enough to fetch it.
      __builtin_prefetch(top.Node->Right);
      Push(stack, top.Node->Right, top.Depth + 1);
    }
    if (top.Node->Left != nullptr) Push(stack, top.Node->Left, top.Depth + 1);
  }
  std::free(stack.Items);
}

void ListInOrder(Link node) { ListAscending(node, false); }

void ListRepeated(Link node) { ListAscending(node, true); }
