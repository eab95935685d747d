#include "tree/tree.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kFirstSlots = 1024;
// As many nodes as one huge page holds.
constexpr size_t kChunkBytes = size_t{2} << 20;
constexpr size_t kChunkNodes = kChunkBytes / sizeof(Node);
constexpr size_t kFirstChunkNodes = 64;

// Eight bytes, the first in the low bits.
uint64_t Load8(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The first n of eight bytes; words of every length come mixed, so no
// branch depends on n.
uint64_t LowBytes(uint64_t v, size_t n) {
  n = n < 8 ? n : 8;
  return v & (((uint64_t{1} << (4 * n)) << (4 * n)) - 1);  // two shifts: n = 8 keeps all
}

// A word to look up: its first 16 bytes as an index slot holds them (the
// length byte, then the characters, zeros after a shorter word), and its
// hash. The characters are read eight at a time, as the word reader writes
// them.
struct Key {
  uint64_t Head;  // stored bytes 0 to 7: the length and characters 1 to 7
  uint64_t Next;  // stored bytes 8 to 15: characters 8 to 15
  uint64_t Hash;  // its top bits choose the slot
};

// Multiplication carries every bit of its operand into the top bits, which
// pick the slot; it is short enough not to hold up the slot's load.
constexpr uint64_t kOdd1 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kOdd2 = 0xc2b2ae3d27d4eb4full;

[[gnu::always_inline]] inline Key MakeKey(const BoundedString& w) {
  size_t len = w.Length;
  uint64_t first = LowBytes(Load8(w.Chars), len);                         // characters 1 to 8
  uint64_t second = LowBytes(Load8(w.Chars + 8), len > 8 ? len - 8 : 0);  // 9 to 16
  Key k;
  k.Head = len | first << 8;
  k.Next = first >> 56 | second << 8;
  k.Hash = k.Head * kOdd1 ^ k.Next * kOdd2;
  if (len > 15) {
    // Eight at a time from the 16th on; the last piece ends at the word's
    // end and may overlap the one before.
    size_t i = 15;
    for (; i + 8 <= len; i += 8) k.Hash = (k.Hash ^ Load8(w.Chars + i)) * kOdd1;
    if (i < len) k.Hash = (k.Hash ^ Load8(w.Chars + len - 8)) * kOdd1;
  }
  return k;
}

// Whether stored, whose first 16 bytes are w's, holds w: words of up to 15
// characters are whole in those bytes; only longer ones read the node.
bool SameTail(const BoundedString& stored, const BoundedString& w) {
  size_t len = w.Length;
  if (len <= 15) return true;
  // Eight at a time from the 16th; the last eight end at the word's end.
  size_t i = 15;
  for (; i + 8 <= len; i += 8) {
    if (Load8(stored.Chars + i) != Load8(w.Chars + i)) return false;
  }
  return i == len || Load8(stored.Chars + len - 8) == Load8(w.Chars + len - 8);
}

// a > b in the order of CompareStrings.
bool Greater(const BoundedString& a, const BoundedString& b) {
  size_t common = a.Length < b.Length ? a.Length : b.Length;
  // The first eight characters decide most comparisons.
  uint64_t x = __builtin_bswap64(Load8(a.Chars));
  uint64_t y = __builtin_bswap64(Load8(b.Chars));
  // Only the common characters; two shifts, as all eight may go.
  size_t half = 4 * (8 - (common < 8 ? common : 8));
  x = x >> half >> half;
  y = y >> half >> half;
  if (x != y) return x > y;
  if (common > 8) {
    int c = std::memcmp(a.Chars + 8, b.Chars + 8, common - 8);
    if (c != 0) return c > 0;
  }
  return a.Length > b.Length;
}

void PutInSlot(WordIndex& index, const IndexSlot& slot, uint64_t hash) {
  size_t i = hash >> index.Shift;
  while (index.Slots[i].Node != nullptr) i = (i + 1) & index.Mask;
  index.Slots[i] = slot;
}

// Kept at most three quarters full so that probes stay short. A slot moves
// with the hash of its node's word.
void GrowIndex(WordIndex& index) {
  WordIndex old = index;
  size_t size = old.Slots == nullptr ? kFirstSlots : (old.Mask + 1) * 2;
  index.Slots = static_cast<IndexSlot*>(AllocateBlock(size * sizeof(IndexSlot)));
  std::memset(index.Slots, 0, size * sizeof(IndexSlot));
  index.Mask = size - 1;
  index.Shift = 64 - std::countr_zero(size);
  if (old.Slots == nullptr) return;
  for (size_t i = 0; i <= old.Mask; ++i) {
    const IndexSlot& slot = old.Slots[i];
    if (slot.Node != nullptr) PutInSlot(index, slot, MakeKey(slot.Node->Entry.Word).Hash);
  }
  std::free(old.Slots);
}

Link TakeNode(NodePool& pool) {
  if (pool.Next == pool.End) {
    // A small text needs no huge page.
    bool first = pool.ChunkCount == 0;
    size_t nodes = first ? kFirstChunkNodes : kChunkNodes;
    void* chunk = first ? AllocateBlock(nodes * sizeof(Node)) : AllocateLargeBlock(kChunkBytes);
    pool.Chunks = static_cast<Link*>(ResizeBlock(pool.Chunks, (pool.ChunkCount + 1) * sizeof(Link)));
    pool.Chunks[pool.ChunkCount++] = pool.Next = static_cast<Link>(chunk);
    pool.End = pool.Next + nodes;
  }
  return pool.Next++;
}

// Writes a node's count without reading its line first, where the machine
// can: the nodes of a large text do not stay in the cache, and nothing
// reads them while the text is counted.
void StoreCount(Entry& entry, uint64_t count) {
#if defined(__SSE2__) && defined(__x86_64__)
  _mm_stream_si64(reinterpret_cast<long long*>(&entry.Count), static_cast<long long>(count));
  asm volatile("" ::: "memory");  // later reads of Count, of any type, come after it
#else
  entry.Count = count;
#endif
}

// A word not in the tree yet: its node, filled in before it is linked
// where plain insertion puts it.
[[gnu::noinline]] void AddWord(WordTree& tree, const BoundedString& word, const Key& key) {
  WordIndex& index = tree.Index;
  if (index.Slots == nullptr || (index.Used + 1) * 4 > (index.Mask + 1) * 3) GrowIndex(index);

  Link node = TakeNode(tree.Pool);
  node->Entry.Word.Length = word.Length;
  std::memcpy(node->Entry.Word.Chars, word.Chars, word.Length);
  node->Entry.Count = 1;
  node->Left = node->Right = nullptr;

  Link parent = nullptr;
  bool greater = false;
  for (Link p = tree.Root; p != nullptr; p = greater ? p->Right : p->Left) {
    parent = p;
    greater = Greater(word, p->Entry.Word);
  }
  node->Parent = parent;
  if (parent == nullptr) {
    tree.Root = node;
  } else if (greater) {
    parent->Right = node;
  } else {
    parent->Left = node;
  }
  PutInSlot(index, IndexSlot{key.Head, key.Next, node, 1}, key.Hash);
  ++index.Used;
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
  tree.Pool = NodePool{};
}

void ReleaseTree(WordTree& tree) {
  for (size_t i = 0; i < tree.Pool.ChunkCount; ++i) std::free(tree.Pool.Chunks[i]);
  std::free(tree.Pool.Chunks);
  std::free(tree.Index.Slots);
  InitTree(tree);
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
  Key key = MakeKey(entry.Word);
  if (index.Slots != nullptr) {
    for (size_t i = key.Hash >> index.Shift; index.Slots[i].Node != nullptr; i = (i + 1) & index.Mask) {
      IndexSlot& slot = index.Slots[i];
      if (slot.Head == key.Head && slot.Next == key.Next && SameTail(slot.Node->Entry.Word, entry.Word)) {
        StoreCount(slot.Node->Entry, ++slot.Count);
        return;
      }
    }
  }
  AddWord(tree, entry.Word, key);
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
