// Counting: the index that finds and counts each word, and the pool that
// holds one node per distinct word.
#include "tree/tree.h"

#include <sys/mman.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "tree/counting.h"
#include "tree/word_keys.h"

namespace {

constexpr size_t kFirstSlots = 1024;

bool gKeyDrawn = false;

// Odd numbers from any 16 bytes; where the system gives no random bytes,
// from the clock and the addresses this run was given.
HashKey KeyFrom(uint64_t a, uint64_t b) { return HashKey{a | 1, b | 1}; }

uint64_t MixBits(uint64_t x) {
  x = (x ^ x >> 30) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ x >> 27) * 0x94d049bb133111ebull;
  return x ^ x >> 31;
}

void DrawKey() {
  gHashKey = DrawHashKey();
  gKeyDrawn = true;
}

}  // namespace

// The hash's multipliers, odd and drawn once per run: no text can be made
// in advance whose words crowd into one stretch of the index.
HashKey gHashKey;

void PutInSlot(WordIndex& index, const IndexSlot& slot, uint64_t hash) {
  size_t i = HomeSlot(index, hash);
  while (index.Slots[i].Node != nullptr) i = NextSlot(index, i);
  index.Slots[i] = slot;
}

// A slot moves with the hash of its word.
void MakeIndex(WordIndex& index, size_t size) {
  index.Slots = static_cast<IndexSlot*>(AllocateZeroedBlock(size * sizeof(IndexSlot)));
  index.Size = size;
}

namespace {

// A large index gives its slots back as they are moved, this many bytes at a
// time: the new index's pages are taken as its slots are filled, so the two
// are never held whole side by side (half the new index again, at the
// peak). Slots move in order, each to about its number scaled to the new
// size, which keeps every cluster ordered by home slot, the common words
// near theirs.
constexpr size_t kGivenBackBytes = size_t{256} << 10;

// Where slot i of an index of from slots lies, scaled to one of to slots.
size_t ScaledSlot(size_t i, size_t from, size_t to) {
  return static_cast<size_t>(static_cast<unsigned __int128>(i) * to / from);
}

// The pages where a run of old slots mostly goes, faulted in for writing
// before they are probed: a probe of an untouched page would map the zero
// page, and the first write would then fault again. An atomic or of zero
// writes without changing a slot a word has already been put in.
void TouchForWriting(IndexSlot* from, size_t count) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto* first = reinterpret_cast<char*>(from);
  auto* end = reinterpret_cast<char*>(from + count);
  for (char* at = first; at < end; at += page) __atomic_fetch_or(reinterpret_cast<uint64_t*>(at), 0, __ATOMIC_RELAXED);
}

void GiveBackMoved(const IndexSlot* from, size_t count) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(from + count) & ~(page - 1);
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace

void GrowIndex(WordIndex& index) {
  WordIndex old = index;
  if (old.Slots == nullptr) {
    MakeIndex(index, kFirstSlots);
    return;
  }
  MakeIndex(index, GrownSize(old.Size, 1));
  constexpr size_t kStep = kGivenBackBytes / sizeof(IndexSlot);
  for (size_t from = 0; from < old.Size; from += kStep) {
    size_t count = old.Size - from < kStep ? old.Size - from : kStep;
    size_t to = ScaledSlot(from, old.Size, index.Size);
    TouchForWriting(index.Slots + to, ScaledSlot(from + count, old.Size, index.Size) - to);
    MoveSlots(old, index, from, count);
    if (count == kStep) GiveBackMoved(old.Slots + from, count);
  }
  std::free(old.Slots);
}

void MoveSlots(const WordIndex& from, WordIndex& to, size_t first, size_t count) {
  for (size_t i = first; i < first + count; ++i) {
    // Where the console may be used.
    if (!to.OffConsole) CheckBreakEvery(i);
    if (from.Slots[i].Node != nullptr) PutInSlot(to, from.Slots[i], HashOfSlot(from.Slots[i]));
  }
}

size_t NodeBytes(size_t len) {
  return (offsetof(Node, Chars) + len + alignof(Node) - 1) / alignof(Node) * alignof(Node);
}

// Room for a node whose word has len characters, right behind the node
// taken before it.
Link TakeNode(NodePool& pool, size_t len) {
  size_t bytes = NodeBytes(len);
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

void WriteNodeKey(Link node, uint64_t head, uint64_t next, const char* chars, uint64_t first) {
  size_t len = head & 0xff;
  node->First = first;
  node->Length = static_cast<uint8_t>(len);
  if (len > 15) {
    std::memcpy(node->Chars, chars, len);
  } else {
    char key[16];  // the length, then the characters
    Store8(key, head);
    Store8(key + 8, next);
    std::memcpy(node->Chars, key + 1, len);
  }
}

Link NodeOfKey(NodePool& pool, uint64_t head, uint64_t next, const char* chars, uint64_t first) {
  Link node = TakeNode(pool, head & 0xff);
  WriteNodeKey(node, head, next, chars, first);
  return node;
}

namespace {

// A word not counted before: its node, numbered in order of first
// occurrence, and its slot with the count 1.
[[gnu::noinline]] void AddWord(Counting& counting, const WaitingWord& word, const char* chars) {
  WordIndex& index = counting.Index;
  if (Crowded(index)) GrowIndex(index);
  Link node = NodeOfKey(counting.Pool, word.Head, word.Next, chars, index.Used);
  PutInSlot(index, IndexSlot{word.Head, word.Next, node, 1}, word.Hash);
  ++index.Used;
}

// A word that has waited: counted in its slot, or a new word.
void CountWord(Counting& counting, const WaitingWord& word, const char* chars) {
  WordIndex& index = counting.Index;
  if (index.Slots != nullptr) {
    for (size_t i = HomeSlot(index, word.Hash); index.Slots[i].Node != nullptr; i = NextSlot(index, i)) {
      IndexSlot& slot = index.Slots[i];
      if (slot.Head == word.Head && slot.Next == word.Next && SameTail(*slot.Node, word, chars)) {
        ++slot.Count;
        return;
      }
    }
  }
  AddWord(counting, word, chars);
}

// The same where it is quick: a word of up to 15 characters counted before,
// once the index is made. False leaves the word to CountWord; no call here
// keeps values across it.
[[gnu::always_inline]] inline bool CountedQuickly(WordIndex& index, const WaitingWord& word) {
  for (size_t i = HomeSlot(index, word.Hash);; i = NextSlot(index, i)) {
    IndexSlot& slot = index.Slots[i];
    if (slot.Node == nullptr) return false;
    if (slot.Head == word.Head && slot.Next == word.Next) {
      ++slot.Count;
      return true;
    }
  }
}

// The word queued in place of the one counted, its slot fetched.
[[gnu::always_inline]] inline void QueueWord(Counting& counting, size_t at, const BoundedString& w) {
  WordQueue& queue = counting.Queue;
  WordIndex& index = counting.Index;
  MakeKey(queue.Words[at], queue.Long[at], w);
  if (index.Slots != nullptr) __builtin_prefetch(&index.Slots[HomeSlot(index, queue.Words[at].Hash)]);
  ++queue.Taken;
}

[[gnu::noinline]] void InsertEntrySlowly(Counting& counting, const Entry& entry) {
  WordQueue& queue = counting.Queue;
  size_t at = queue.Taken % kWaitingWords;
  if (queue.Taken >= kWaitingWords) CountWord(counting, queue.Words[at], queue.Long[at]);
  QueueWord(counting, at, entry.Word);
}

}  // namespace

void InitTree(WordTree& tree) {
  if (!gKeyDrawn) DrawKey();
  tree.Root = nullptr;
  tree.Ascending = nullptr;
  tree.NodeCount = 0;
  tree.Counter = static_cast<Counting*>(AllocateBlock(sizeof(Counting)));
  tree.Counter->Index = WordIndex{};
  tree.Counter->Pool = NodePool{};
  tree.Counter->Queue.Taken = 0;
}

void ReleaseTree(WordTree& tree) {
  if (tree.Counter != nullptr) {
    NodePool& pool = tree.Counter->Pool;
    for (size_t i = 0; i < pool.BlockCount; ++i) std::free(pool.Blocks[i]);
    std::free(pool.Blocks);
    std::free(tree.Counter->Index.Slots);
    std::free(tree.Counter);
  }
  std::free(tree.Ascending);
  tree = WordTree{};
}

// The quick path calls nothing, so that it needs no frame: a long word,
// whose tail is kept by a call, takes the slow path, the coming one or the
// one that has waited (a length from 16 up has a bit from the fifth up).
// The first word to leave the queue makes the index.
void InsertEntry(WordTree& tree, const Entry& entry) {
  Counting& counting = *tree.Counter;
  WordQueue& queue = counting.Queue;
  size_t at = queue.Taken % kWaitingWords;
  if (queue.Taken <= kWaitingWords || ((entry.Word.Length | LengthOf(queue.Words[at])) & ~size_t{15}) != 0 ||
      !CountedQuickly(counting.Index, queue.Words[at])) {
    InsertEntrySlowly(counting, entry);
    return;
  }
  MakeHeadKey(queue.Words[at], entry.Word, kKeyMasks[entry.Word.Length]);
  __builtin_prefetch(&counting.Index.Slots[HomeSlot(counting.Index, queue.Words[at].Hash)]);
  ++queue.Taken;
}

void CountWaitingWords(Counting& counting) {
  WordQueue& queue = counting.Queue;
  uint64_t waiting = queue.Taken < kWaitingWords ? queue.Taken : kWaitingWords;
  for (uint64_t k = queue.Taken - waiting; k < queue.Taken; ++k) {
    CountWord(counting, queue.Words[k % kWaitingWords], queue.Long[k % kWaitingWords]);
  }
  queue.Taken = 0;
}

HashKey DrawHashKey() {
  uint64_t bytes[2];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    bytes[0] = MixBits(seed ^ reinterpret_cast<uintptr_t>(&now));
    bytes[1] = MixBits(bytes[0] ^ static_cast<uint64_t>(getpid()) ^ reinterpret_cast<uintptr_t>(&gHashKey));
  }
  return KeyFrom(bytes[0], bytes[1]);
}

void SetHashKey(HashKey key) {
  gHashKey = KeyFrom(key.A, key.B);
  gKeyDrawn = true;
}

HashKey CurrentHashKey() {
  if (!gKeyDrawn) DrawKey();
  return gHashKey;
}

uint64_t WordHash(std::string_view word) {
  if (!gKeyDrawn) DrawKey();
  char chars[kMaxLength + 8] = {};
  size_t len = word.size() < kMaxLength ? word.size() : kMaxLength;
  std::memcpy(chars, word.data(), len);
  WaitingWord key;
  BoundedString w{};
  w.Length = static_cast<uint8_t>(len);
  std::memcpy(w.Chars, chars, len);
  MakeHeadKey(key, w, kKeyMasks[len < 16 ? len : 16]);
  return len > 15 ? TailHash(key.Hash, chars, len) : key.Hash;
}
