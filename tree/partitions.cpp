// The counting threads' caches and batches, the partitions they merge into,
// and the partitions' words made ready for the sort. Memory for the shared
// partitions is asked of the system without failing: where there is none,
// OutOfMemory says so and the text is counted by one thread instead.
#include "tree/partitions.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "tree/word_keys.h"

namespace {

// A page of slots, the least the partition's own pages can be: the
// growths below it would each give pages back while the other threads run,
// and that flushes every thread's TLB.
constexpr size_t kFirstPartitionSlots = 128;
// Each thread takes its nodes in blocks smaller than one thread's: the last
// block of every thread is part empty, and a limit on the address space
// counts the empty part too.
constexpr size_t kThreadNodeBlockBytes = 64 * 1024;
// How many words ahead a merge fetches their slots.
constexpr size_t kMergeAhead = 8;

size_t PartitionOf(uint64_t hash) { return static_cast<size_t>(hash >> 8) & (kPartitions - 1); }

bool Grow(Partitions& all, Partition& p) {
  WordIndex& index = p.Index;
  size_t size = index.Slots == nullptr ? kFirstPartitionSlots : GrownSize(index.Size, kPartitions);
  auto* slots = static_cast<IndexSlot*>(TakePages(size * sizeof(IndexSlot), true));
  if (slots == nullptr) {
    all.OutOfMemory = true;
    return false;
  }
  WordIndex grown{slots, size, index.Used, true};
  if (index.Slots != nullptr) MoveSlots(index, grown, 0, index.Size);
  GivePages(index.Slots, p.Bytes);
  index = grown;
  p.Bytes = size * sizeof(IndexSlot);
  return true;
}

Link TryNode(Partitions& all, NodePool& pool, size_t len) {
  size_t bytes = NodeBytes(len);
  if (static_cast<size_t>(pool.End - pool.Next) < bytes) {
    auto* block = static_cast<char*>(std::malloc(kThreadNodeBlockBytes));
    auto* blocks = static_cast<char**>(std::realloc(pool.Blocks, (pool.BlockCount + 1) * sizeof(char*)));
    if (blocks != nullptr) pool.Blocks = blocks;
    if (block == nullptr || blocks == nullptr) {
      std::free(block);
      all.OutOfMemory = true;
      return nullptr;
    }
    pool.Blocks[pool.BlockCount++] = pool.Next = block;
    pool.End = block + kThreadNodeBlockBytes;
  }
  Link node = reinterpret_cast<Link>(pool.Next);
  pool.Next += bytes;
  return node;
}

// A word met before: an earlier morsel gives it its place. Within a morsel,
// which one thread counts and sends out in order, the first to come is the
// earliest.
inline void CountAgain(IndexSlot& slot, const CountedWord& word) {
  slot.Count += word.Count;
  if (word.Place >> kMorselShift < slot.Count >> kMorselShift) {
    slot.Node->First = word.Place;
    slot.Count = (slot.Count & kCountBits) | (word.Place & ~kCountBits);
  }
}

// The n words of the batch at order, all of partition p, merged into it.
void Merge(Partitions& all, Partition& p, LocalCounts& local, const uint16_t* order, size_t n) {
  WordIndex& index = p.Index;
  for (size_t k = 0; k < n; ++k) {
    if (k + kMergeAhead < n && index.Slots != nullptr) {
      __builtin_prefetch(&index.Slots[HomeSlot(index, local.OutHash[order[k + kMergeAhead]])]);
    }
    size_t i = order[k];
    const CountedWord& word = local.Out[i];
    uint64_t hash = local.OutHash[i];
    size_t len = word.Head & 0xff;
    const char* chars = len > 15 ? local.OutLong + local.OutChars[i] : nullptr;
    IndexSlot* found = nullptr;
    if (index.Slots != nullptr) {
      for (size_t s = HomeSlot(index, hash); index.Slots[s].Node != nullptr; s = NextSlot(index, s)) {
        IndexSlot& slot = index.Slots[s];
        if (slot.Head == word.Head && slot.Next == word.Next && (len <= 15 || SameLongTail(*slot.Node, len, chars))) {
          found = &slot;
          break;
        }
      }
    }
    if (found != nullptr) {
      CountAgain(*found, word);
      continue;
    }
    if (Crowded(index) && !Grow(all, p)) return;
    Link node = TryNode(all, local.Pool, len);
    if (node == nullptr) return;
    WriteNodeKey(node, word.Head, word.Next, chars, word.Place);
    PutInSlot(index, IndexSlot{word.Head, word.Next, node, word.Count | (word.Place & ~kCountBits)}, hash);
    ++index.Used;
  }
}

// The batch partitioned by a counting sort, each partition's words merged
// under its lock, from the thread's own start on, so that threads seldom
// meet at one lock. The words of a partition whose lock is taken wait in the
// batch, ahead of those still to come, for the next merge; only a batch
// that holds nothing else waits for the locks.
void MergeOut(Partitions& all, LocalCounts& local, bool main, bool all_now) {
  size_t counts[kPartitions] = {};
  for (size_t i = 0; i < local.OutCount; ++i) ++counts[PartitionOf(local.OutHash[i])];
  size_t starts[kPartitions];
  size_t at = 0;
  for (size_t p = 0; p < kPartitions; ++p) {
    starts[p] = at;
    at += counts[p];
  }
  size_t next[kPartitions];
  std::memcpy(next, starts, sizeof next);
  for (size_t i = 0; i < local.OutCount; ++i)
    local.Order[next[PartitionOf(local.OutHash[i])]++] = static_cast<uint16_t>(i);
  size_t first = local.Number * (kPartitions / 4 + 1);
  size_t left = 0;
  for (size_t round = 0;; ++round) {
    left = 0;
    for (size_t q = 0; q < kPartitions && !all.OutOfMemory; ++q) {
      size_t p = (first + q) & (kPartitions - 1);
      if (counts[p] == 0) continue;
      std::mutex& lock = all.Parts[p].Lock;
      bool locked = round == 0 || main ? lock.try_lock() : (lock.lock(), true);
      if (!locked) {
        left += counts[p];
        continue;
      }
      Merge(all, all.Parts[p], local, local.Order + starts[p], counts[p]);
      lock.unlock();
      counts[p] = 0;
    }
    if (all.OutOfMemory || left == 0 || (!all_now && left < local.OutCount / 2)) break;
    if (main) {
      CheckBreak();
      sched_yield();
    }
  }
  // What waits is kept in order, its characters moved to the front too, in
  // place: the kept words' characters lie in their order, each at or behind
  // where it goes.
  size_t kept = 0;
  size_t longBytes = 0;
  if (left > 0 && !all.OutOfMemory) {
    for (size_t i = 0; i < local.OutCount; ++i) {
      if (counts[PartitionOf(local.OutHash[i])] == 0) continue;
      local.Out[kept] = local.Out[i];
      local.OutHash[kept] = local.OutHash[i];
      size_t len = local.Out[i].Head & 0xff;
      if (len > 15) {
        std::memmove(local.OutLong + longBytes, local.OutLong + local.OutChars[i], len);
        local.OutChars[kept] = static_cast<uint16_t>(longBytes);
        longBytes += len;
      }
      ++kept;
    }
  }
  local.OutCount = kept;
  local.OutLongBytes = longBytes;
}

// Out of line: the cache's hits, most words, stay a short path.
}  // namespace

void Send(Partitions& all, LocalCounts& local, const CountedWord& word, uint64_t hash, const char* chars, bool main) {
  size_t n = local.OutCount++;
  local.Out[n] = word;
  local.OutHash[n] = hash;
  size_t len = word.Head & 0xff;
  if (len > 15) {
    // Only long words come with their characters: the cache keeps none.
    if (chars == nullptr) __builtin_unreachable();
    local.OutChars[n] = static_cast<uint16_t>(local.OutLongBytes);
    std::memcpy(local.OutLong + local.OutLongBytes, chars, len);
    local.OutLongBytes += len;
  }
  if (local.OutCount == kOutWords || local.OutLongBytes + kMaxLength > kOutLongBytes) MergeOut(all, local, main, false);
}

namespace {}  // namespace

// A partition's slots, and then its sort items, are pages of its own, given
// back to the system as soon as they are left: they do not stay in the
// heap's address space, nor raise malloc's threshold for mapping blocks of
// their own. Populated at once where asked: a probe of an untouched page
// would read the zero page, and its first write would then flush every
// thread's TLB.
void* TakePages(size_t bytes, bool populate) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0);
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void GivePages(void* pages, size_t bytes) {
  if (pages != nullptr) munmap(pages, bytes);
}

static_assert(kOutLongBytes <= UINT16_MAX + 1 && kOutWords <= UINT16_MAX + 1);

void BeginPartitions(Partitions& all) {
  for (Partition& p : all.Parts) {
    p.Index = WordIndex{};
    p.Index.OffConsole = true;
    p.Items = nullptr;
    p.Words = 0;
  }
  all.OutOfMemory = false;
}

void BeginLocal(LocalCounts& local, size_t number, size_t threads) {
  // The fewer the threads, the more memory each may take: 8,192 words at
  // two threads, 4,096 at four, 2,048 at eight, 1,024 beyond.
  int bits = threads <= 2   ? kMostCacheBits
             : threads <= 4 ? kMostCacheBits - 1
             : threads <= 8 ? kMostCacheBits - 2
                            : kMostCacheBits - 3;
  local.CacheShift = 64 - bits;
  // The cache lies in pages just mapped, zeros already: only the pages its
  // words fall in are taken, few for a text of few words.
  local.OutCount = 0;
  local.OutLongBytes = 0;
  local.Number = number;
}

void FlushLocal(Partitions& all, LocalCounts& local, bool main) {
  for (size_t k = 0; k < size_t{1} << (64 - local.CacheShift); ++k) {
    CountedWord& cached = local.Cache[k];
    if (cached.Count == 0) continue;
    Send(all, local, cached, HeadHash(cached.Head, cached.Next), nullptr, main);
    cached = CountedWord{};
  }
  if (local.OutCount > 0) MergeOut(all, local, main, true);
}

void ReleasePartitions(Partitions& all) {
  for (Partition& p : all.Parts) {
    GivePages(p.Index.Slots != nullptr ? static_cast<void*>(p.Index.Slots) : p.Items, p.Bytes);
    p.Index = WordIndex{};
    p.Items = nullptr;
    p.Bytes = 0;
  }
}

void CompactPartition(Partition& p) {
  std::memset(p.FirstChars, 0, sizeof p.FirstChars);
  WordIndex& index = p.Index;
  p.Words = 0;
  if (index.Slots == nullptr) return;
  // Item k never lies past slot k, so each slot is read before its place
  // is taken.
  char* storage = reinterpret_cast<char*>(index.Slots);
  for (size_t i = 0; i < index.Size; ++i) {
    IndexSlot slot;
    std::memcpy(&slot, storage + i * sizeof slot, sizeof slot);
    if (slot.Node == nullptr) continue;
    slot.Count &= kCountBits;
    SortItem item = MakeItem(slot);
    ++p.FirstChars[item.High >> 56];
    std::memcpy(storage + p.Words++ * sizeof item, &item, sizeof item);
  }
  index = WordIndex{};
  // The pages beyond the items go back at once.
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t kept = (p.Words * sizeof(SortItem) + page - 1) / page * page;
  if (kept < p.Bytes) {
    munmap(storage + kept, p.Bytes - kept);
    p.Bytes = kept;
  }
  p.Items = reinterpret_cast<SortItem*>(storage);
}

SortItem* PlanPlaces(Partitions& all, size_t& words) {
  size_t at = 0;
  for (size_t c = 0; c < kFirstChars; ++c) {
    for (size_t k = 0; k < kPartitions; ++k) {
      all.Places[k][c] = at;
      at += all.Parts[k].FirstChars[c];
    }
  }
  words = at;
  auto* items = static_cast<SortItem*>(std::malloc((at > 0 ? at : 1) * sizeof(SortItem)));
  if (items == nullptr) all.OutOfMemory = true;
  return items;
}

void PlacePartition(Partitions& all, size_t k, SortItem* items) {
  Partition& p = all.Parts[k];
  size_t* places = all.Places[k];
  for (size_t i = 0; i < p.Words; ++i) items[places[p.Items[i].High >> 56]++] = p.Items[i];
  GivePages(p.Bytes > 0 ? p.Items : nullptr, p.Bytes);
  p.Items = nullptr;
  p.Bytes = 0;
}

void HandNodesTo(WordTree* tree, LocalCounts& local) {
  NodePool& nodes = local.Pool;
  if (tree != nullptr) {
    NodePool& pool = tree->Counter->Pool;
    pool.Blocks =
        static_cast<char**>(ResizeBlock(pool.Blocks, (pool.BlockCount + nodes.BlockCount + 1) * sizeof(char*)));
    for (size_t b = 0; b < nodes.BlockCount; ++b) pool.Blocks[pool.BlockCount++] = nodes.Blocks[b];
  } else {
    for (size_t b = 0; b < nodes.BlockCount; ++b) std::free(nodes.Blocks[b]);
  }
  std::free(nodes.Blocks);
  nodes = NodePool{};
}
