#include "tree/tree.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kFirstSlots = 1024;

uint32_t HashWord(const BoundedString& w) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < w.Length; ++i) h = (h ^ static_cast<uint8_t>(w.Chars[i])) * 16777619u;
  return h;
}

bool SameWord(const BoundedString& a, const BoundedString& b) {
  return a.Length == b.Length && std::memcmp(a.Chars, b.Chars, a.Length) == 0;
}

void PutInSlot(WordIndex& index, Link node, uint32_t hash) {
  size_t i = hash & index.Mask;
  while (index.Slots[i] != nullptr) i = (i + 1) & index.Mask;
  index.Slots[i] = node;
  index.Hashes[i] = hash;
}

// Kept at most half full so that probes stay short.
void GrowIndex(WordIndex& index) {
  WordIndex old = index;
  size_t size = old.Slots == nullptr ? kFirstSlots : (old.Mask + 1) * 2;
  index.Slots = static_cast<Link*>(AllocateBlock(size * sizeof(Link)));
  index.Hashes = static_cast<uint32_t*>(AllocateBlock(size * sizeof(uint32_t)));
  std::memset(index.Slots, 0, size * sizeof(Link));
  index.Mask = size - 1;
  if (old.Slots == nullptr) return;
  for (size_t i = 0; i <= old.Mask; ++i) {
    if (old.Slots[i] != nullptr) PutInSlot(index, old.Slots[i], old.Hashes[i]);
  }
  std::free(old.Slots);
  std::free(old.Hashes);
}

struct Pending {
  Link Node;
  int64_t Depth;
};

// The listings keep their path on the heap, so no tree is too deep for them.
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

void WriteEntryLine(const Entry& e) {
  WriteString(e.Word);
  WriteText(" - ");
  WriteCount(e.Count);
  EndLine();
}

void ListAscending(Link node, bool repeatedOnly) {
  PendingStack stack{};
  for (Link p = node; p != nullptr || stack.Count > 0;) {
    for (; p != nullptr; p = p->Left) Push(stack, p, 0);
    p = stack.Items[--stack.Count].Node;
    if (!repeatedOnly || p->Entry.Count != 1) WriteEntryLine(p->Entry);
    p = p->Right;
  }
  std::free(stack.Items);
}

}  // namespace

void InitTree(WordTree& tree) {
  tree.Root = nullptr;
  tree.Index = WordIndex{};
}

Link FindEntry(Link node, const Entry& entry) {
  while (node != nullptr) {
    int c = CompareStrings(node->Entry.Word, entry.Word);
    if (c == 0) return node;
    node = c > 0 ? node->Left : node->Right;
  }
  return nullptr;
}

void InsertEntry(WordTree& tree, const Entry& entry) {
  WordIndex& index = tree.Index;
  uint32_t hash = HashWord(entry.Word);
  if (index.Slots != nullptr) {
    for (size_t i = hash & index.Mask; index.Slots[i] != nullptr; i = (i + 1) & index.Mask) {
      if (index.Hashes[i] == hash && SameWord(index.Slots[i]->Entry.Word, entry.Word)) {
        ++index.Slots[i]->Entry.Count;
        return;
      }
    }
  }
  if (index.Slots == nullptr || (index.Used + 1) * 2 > index.Mask + 1) GrowIndex(index);

  Link node = static_cast<Link>(AllocateBlock(sizeof(Node)));
  node->Entry.Word.Length = entry.Word.Length;
  std::memcpy(node->Entry.Word.Chars, entry.Word.Chars, entry.Word.Length);
  node->Entry.Count = 1;
  node->Left = node->Right = nullptr;

  Link parent = nullptr;
  bool greater = false;
  for (Link p = tree.Root; p != nullptr; p = greater ? p->Right : p->Left) {
    parent = p;
    greater = CompareStrings(entry.Word, p->Entry.Word) > 0;
  }
  node->Parent = parent;
  if (parent == nullptr) {
    tree.Root = node;
  } else if (greater) {
    parent->Right = node;
  } else {
    parent->Left = node;
  }
  PutInSlot(index, node, hash);
  ++index.Used;
}

void ListPreOrder(Link node, int64_t depth) {
  PendingStack stack{};
  if (node != nullptr) Push(stack, node, depth);
  while (stack.Count > 0) {
    Pending top = stack.Items[--stack.Count];
    if (top.Depth > 0) WriteBlanks(static_cast<uint64_t>(top.Depth));
    WriteEntryLine(top.Node->Entry);
    if (top.Node->Right != nullptr) Push(stack, top.Node->Right, top.Depth + 1);
    if (top.Node->Left != nullptr) Push(stack, top.Node->Left, top.Depth + 1);
  }
  std::free(stack.Items);
}

void ListInOrder(Link node) { ListAscending(node, false); }

void ListRepeated(Link node) { ListAscending(node, true); }
