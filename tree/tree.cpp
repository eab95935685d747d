// Counting: the index that finds and counts each word, and the pool that
// holds one node per distinct word.
#include "tree/tree.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "tree/counting.h"

namespace {

constexpr size_t kFirstSlots = 1024;

// Eight bytes, the first in the low bits.
uint64_t Load8(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

void Store8(void* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// The first n of eight bytes; words of every length come mixed, so no
// branch depends on n.
uint64_t LowBytes(uint64_t v, size_t n) {
  n = n < 8 ? n : 8;
  return v & (((uint64_t{1} << (4 * n)) << (4 * n)) - 1);  // two shifts: n = 8 keeps all
}

// Multiplication carries every bit of its operand into the top bits, which
// pick the slot; it is short enough not to hold up the slot's load.
constexpr uint64_t kOdd1 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kOdd2 = 0xc2b2ae3d27d4eb4full;

// The hash of a word from its first 16 bytes and, past the 15th character,
// the rest of its characters, eight at a time; the last piece ends at the
// word's end and may overlap the one before.
uint64_t HashOf(uint64_t head, uint64_t next, const char* chars, size_t len) {
  uint64_t hash = head * kOdd1 ^ next * kOdd2;
  if (len > 15) {
    size_t i = 15;
    for (; i + 8 <= len; i += 8) hash = (hash ^ Load8(chars + i)) * kOdd1;
    if (i < len) hash = (hash ^ Load8(chars + len - 8)) * kOdd1;
  }
  return hash;
}

size_t LengthOf(const WaitingWord& w) { return w.Head & 0xff; }

// A word to count: its first 16 bytes as an index slot holds them (the
// length byte, then the characters, zeros after a shorter word), and its
// hash; a longer word is kept whole. The characters are read eight at a
// time, as the word reader writes them.
[[gnu::always_inline]] inline void MakeKey(WaitingWord& k, const BoundedString& w) {
  size_t len = w.Length;
  uint64_t first = LowBytes(Load8(w.Chars), len);                         // characters 1 to 8
  uint64_t second = LowBytes(Load8(w.Chars + 8), len > 8 ? len - 8 : 0);  // 9 to 16
  k.Head = len | first << 8;
  k.Next = first >> 56 | second << 8;
  k.Hash = HashOf(k.Head, k.Next, w.Chars, len);
  if (len > 15) std::memcpy(k.Chars, w.Chars, len);
}

// Whether node, whose first 16 bytes are w's, holds w: words of up to 15
// characters are whole in those bytes; only longer ones read the node.
bool SameTail(const Node& node, const WaitingWord& w) {
  size_t len = LengthOf(w);
  if (len <= 15) return true;
  // Eight at a time from the 16th; the last eight end at the word's end.
  size_t i = 15;
  for (; i + 8 <= len; i += 8) {
    if (Load8(node.Chars + i) != Load8(w.Chars + i)) return false;
  }
  return i == len || Load8(node.Chars + len - 8) == Load8(w.Chars + len - 8);
}

void PutInSlot(WordIndex& index, const IndexSlot& slot, uint64_t hash) {
  size_t i = hash >> index.Shift;
  while (index.Slots[i].Node != nullptr) i = (i + 1) & index.Mask;
  index.Slots[i] = slot;
}

// Kept at most three quarters full so that probes stay short. A slot moves
// with the hash of its word.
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
    if (slot.Node != nullptr) {
      PutInSlot(index, slot, HashOf(slot.Head, slot.Next, slot.Node->Chars, slot.Node->Length));
    }
  }
  std::free(old.Slots);
}

// Room for a node whose word has len characters, right behind the node
// taken before it.
Link TakeNode(NodePool& pool, size_t len) {
  size_t bytes = (offsetof(Node, Chars) + len + alignof(Node) - 1) / alignof(Node) * alignof(Node);
  if (static_cast<size_t>(pool.End - pool.Next) < bytes) {
    char* block = static_cast<char*>(AllocateBlock(kNodeBlockBytes));
    pool.Blocks = static_cast<char**>(ResizeBlock(pool.Blocks, (pool.BlockCount + 1) * sizeof(char*)));
    pool.Blocks[pool.BlockCount++] = pool.Next = block;
    pool.End = block + kNodeBlockBytes;
  }
  Link node = reinterpret_cast<Link>(pool.Next);
  pool.Next += bytes;
  return node;
}

// A word not counted before: its node, numbered in order of first
// occurrence, and its slot with the count 1.
[[gnu::noinline]] void AddWord(WordTree& tree, const WaitingWord& word) {
  WordIndex& index = tree.Index;
  if (index.Slots == nullptr || (index.Used + 1) * 4 > (index.Mask + 1) * 3) GrowIndex(index);
  size_t len = LengthOf(word);
  Link node = TakeNode(tree.Pool, len);
  node->Count = index.Used;
  node->Length = static_cast<uint8_t>(len);
  if (len > 15) {
    std::memcpy(node->Chars, word.Chars, len);
  } else {
    char head[16];  // the length, then the characters
    Store8(head, word.Head);
    Store8(head + 8, word.Next);
    std::memcpy(node->Chars, head + 1, len);
  }
  PutInSlot(index, IndexSlot{word.Head, word.Next, node, 1}, word.Hash);
  ++index.Used;
}

// A word that has waited: counted in its slot, or a new word.
void CountWord(WordTree& tree, const WaitingWord& word) {
  WordIndex& index = tree.Index;
  if (index.Slots != nullptr) {
    for (size_t i = word.Hash >> index.Shift; index.Slots[i].Node != nullptr; i = (i + 1) & index.Mask) {
      IndexSlot& slot = index.Slots[i];
      if (slot.Head == word.Head && slot.Next == word.Next && SameTail(*slot.Node, word)) {
        ++slot.Count;
        return;
      }
    }
  }
  AddWord(tree, word);
}

}  // namespace

void InitTree(WordTree& tree) {
  tree.Root = nullptr;
  tree.Ascending = nullptr;
  tree.NodeCount = 0;
  tree.Index = WordIndex{};
  tree.Pool = NodePool{};
  tree.Queue.Taken = 0;
}

void ReleaseTree(WordTree& tree) {
  for (size_t i = 0; i < tree.Pool.BlockCount; ++i) std::free(tree.Pool.Blocks[i]);
  std::free(tree.Pool.Blocks);
  std::free(tree.Index.Slots);
  std::free(tree.Ascending);
  InitTree(tree);
}

void InsertEntry(WordTree& tree, const Entry& entry) {
  WordQueue& queue = tree.Queue;
  WaitingWord& place = queue.Words[queue.Taken % kWaitingWords];
  if (queue.Taken >= kWaitingWords) CountWord(tree, place);
  MakeKey(place, entry.Word);
  if (tree.Index.Slots != nullptr) __builtin_prefetch(&tree.Index.Slots[place.Hash >> tree.Index.Shift]);
  ++queue.Taken;
}

void CountWaitingWords(WordTree& tree) {
  WordQueue& queue = tree.Queue;
  uint64_t waiting = queue.Taken < kWaitingWords ? queue.Taken : kWaitingWords;
  for (uint64_t k = queue.Taken - waiting; k < queue.Taken; ++k) CountWord(tree, queue.Words[k % kWaitingWords]);
  queue.Taken = 0;
}

Link FindEntry(Link node, const Entry& entry) {
  std::string_view word = View(entry.Word);
  while (node != nullptr) {
    int c = WordOf(*node).compare(word);
    if (c == 0) return node;
    node = c > 0 ? node->Left : node->Right;
  }
  return nullptr;
}
