// The readers' cache, the owners' counting, and their settling of the
// tree. A slot's count
// keeps, above its kChunkShift bits, the chunk of its word's earliest place
// seen so far, so that only a word met in an earlier chunk than before
// reads its node.
#include "tree/owners.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "tree/counting.h"
#include "tree/keys.h"
#include "tree/sorting.h"

namespace {

// The low 40 bits of a slot's Count are the occurrences and the 24 above are the chunk. A slot
// copied from the tree has only a count, so it reads as chunk 0, the chunk of the tree's own
// words.
constexpr uint64_t kCountBits = (uint64_t{1} << kChunkShift) - 1;
constexpr size_t kLeastOwnerSlots = 1024;

// Asks about the word about to be added: of 1024 slots, the 768th word still fits (768 * 4 =
// 3072), while the 769th makes the index grow first. The probing loops end only at a free slot, so
// some must remain.
bool Crowded(const WordIndex& index) { return (index.Used + 1) * 4 > (index.Mask + 1) * 3; }

[[gnu::noinline]] void AddOwnedWord(Counting& counting, const OwnedWord& word, uint64_t hash, const char* chars) {
  WordIndex& index = counting.Index;
  if (Crowded(index)) GrowIndex(index);
  Link node = NodeOfKey(counting.Pool, word.Head, word.Next, chars, word.Place);
  PutInSlot(index, IndexSlot{word.Head, word.Next, node, word.Count | (word.Place & ~kCountBits)}, hash);
  ++index.Used;
}

// The owner of the word of that hash: bits below those that pick its slot.
size_t OwnerOf(uint64_t hash, size_t owners) { return static_cast<size_t>((hash >> 8 & 0xffffffff) * owners >> 32); }

// The cache's place of the word of that hash.
size_t CachedAt(uint64_t hash) { return static_cast<size_t>(hash >> (64 - kCacheBits)); }

// True when the batch can take no more.
bool PutInBatch(WordBatch& batch, const OwnedWord& word, const char* longChars) {
  batch.Words[batch.Count++] = word;
  size_t len = word.Head & 0xff;
  if (len > 15) {
    // Only long words come with their characters: the cache keeps none.
    if (longChars == nullptr) __builtin_unreachable();
    std::memcpy(batch.Long + batch.LongBytes, longChars, len);
    batch.LongBytes += len;
  }
  // The word is already in when this is answered. Room for one more word of the greatest length is
  // checked ahead, so the next call can copy without a check, provided a full batch is sent first.
  return batch.Count == kBatchWords || batch.LongBytes + kMaxLength > kBatchLongBytes;
}

// A word met before: an earlier chunk than its slot's gives it its place
// there, a chunk's first word of it being its earliest in the chunk.
inline void CountAgain(IndexSlot& slot, const OwnedWord& word) {
  slot.Count += word.Count;
  if (word.Place >> kChunkShift < slot.Count >> kChunkShift) {
    // With 7 counted from chunk 5, a word from chunk 3 counted twice leaves chunk 3 and 9, and
    // First moves to the new place.
    slot.Node->First = word.Place;
    slot.Count = (slot.Count & kCountBits) | (word.Place & ~kCountBits);
  }
}

// The owner's nodes become the pool's; the owner is given back.
void TakeNodes(NodePool& pool, WordTree& owner) {
  NodePool& nodes = owner.Counter->Pool;
  pool.Blocks = static_cast<char**>(ResizeBlock(pool.Blocks, (pool.BlockCount + nodes.BlockCount) * sizeof(char*)));
  for (size_t b = 0; b < nodes.BlockCount; ++b) pool.Blocks[pool.BlockCount++] = nodes.Blocks[b];
  // ReleaseTree frees the blocks still listed here, and the tree's nodes now lie in them.
  nodes.BlockCount = 0;
  ReleaseTree(owner);
}

unsigned FirstChar(const IndexSlot& slot) { return static_cast<unsigned>(slot.Head >> 8) & 0xff; }

}  // namespace

void BeginOwner(const WordTree& tree, WordTree& own, size_t owner, size_t owners, bool alone) {
  InitTree(own);
  WordIndex& index = own.Counter->Index;
  index.Alone = alone;
  const WordIndex& words = tree.Counter->Index;
  size_t share = (words.Mask + 1) / owners;
  // MakeIndex needs a power of two: 65536 slots among 6 owners give 10922, rounded up to 16384.
  MakeIndex(index, share > kLeastOwnerSlots ? std::bit_ceil(share) : kLeastOwnerSlots);
  for (size_t i = 0; i <= words.Mask; ++i) {
    const IndexSlot& slot = words.Slots[i];
    if (slot.Node == nullptr) continue;
    uint64_t hash = HashOfSlot(slot);
    if (OwnerOf(hash, owners) != owner) continue;
    if (Crowded(index)) GrowIndex(index);
    // The node stays in the tree's pool and is shared by pointer. Its slot is of chunk 0, which no
    // place can precede, so CountAgain never writes to it.
    PutInSlot(index, slot, hash);
    ++index.Used;
  }
}

void ForgetIndex(WordTree& tree) {
  std::free(tree.Counter->Index.Slots);
  tree.Counter->Index.Slots = nullptr;
}

void BeginCache(WordCache& cache) {
  std::memset(cache.Words, 0, sizeof cache.Words);
  cache.Emptied = 0;
}

size_t CacheWord(WordCache& cache, WordBatch** batches, size_t owners, const Entry& entry, uint64_t place) {
  const BoundedString& w = entry.Word;
  WaitingWord key;
  MakeHeadKey(key, w, kKeyMasks[w.Length < 16 ? w.Length : 16]);
  OwnedWord word{key.Head, key.Next, place, 1};
  // A long word's owner depends on its tail too, so the hash is completed here just as CountBatch
  // does it.
  if (w.Length > 15) {
    size_t owner = OwnerOf(TailHash(key.Hash, w.Chars, w.Length), owners);
    return PutInBatch(*batches[owner], word, w.Chars) ? owner : owners;
  }
  OwnedWord& cached = cache.Words[CachedAt(key.Hash)];
  if (cached.Head == word.Head && cached.Next == word.Next) {
    // Place stays that of the first occurrence since the word entered the cache.
    ++cached.Count;
    return owners;
  }
  OwnedWord left = cached;
  cached = word;
  if (left.Count == 0) return owners;
  // The batch is chosen by the word that leaves, not by the one that came.
  size_t owner = OwnerOf(HeadHash(left.Head, left.Next), owners);
  return PutInBatch(*batches[owner], left, nullptr) ? owner : owners;
}

size_t EmptyCache(WordCache& cache, WordBatch** batches, size_t owners) {
  constexpr size_t kWords = size_t{1} << kCacheBits;
  while (cache.Emptied < kWords) {
    OwnedWord& word = cache.Words[cache.Emptied++];
    if (word.Count == 0) continue;
    size_t owner = OwnerOf(HeadHash(word.Head, word.Next), owners);
    bool full = PutInBatch(*batches[owner], word, nullptr);
    // Cleared before returning, as the word is in the batch even when that is now full; Emptied
    // already points past it, so the next call goes on from there.
    word.Count = 0;
    if (full) return owner;
  }
  return owners;
}

void CountBatch(WordTree& own, const WordBatch& batch) {
  Counting& counting = *own.Counter;
  // Moves through Long in step with the long words, so it must advance whether or not the word was
  // found.
  const char* chars = batch.Long;
  for (size_t k = 0; k < batch.Count; ++k) {
    WordIndex& index = counting.Index;
    const OwnedWord& word = batch.Words[k];
    size_t len = word.Head & 0xff;
    uint64_t hash = HeadHash(word.Head, word.Next);
    if (len > 15) hash = TailHash(hash, chars, len);
    bool found = false;
    for (size_t i = hash >> index.Shift; index.Slots[i].Node != nullptr; i = (i + 1) & index.Mask) {
      IndexSlot& slot = index.Slots[i];
      if (slot.Head == word.Head && slot.Next == word.Next && (len <= 15 || SameLongTail(*slot.Node, len, chars))) {
        CountAgain(slot, word);
        found = true;
        break;
      }
    }
    if (!found) AddOwnedWord(counting, word, hash, chars);
    if (len > 15) chars += len;
  }
}

void CountFirstChars(const WordTree& own, size_t* counts) {
  std::memset(counts, 0, kFirstChars * sizeof(size_t));
  const WordIndex& index = own.Counter->Index;
  for (size_t i = 0; i <= index.Mask; ++i) {
    if (index.Slots[i].Node != nullptr) ++counts[FirstChar(index.Slots[i])];
  }
}

// Room for at least one item, so that no words still give a block to free.
SortItem* TakeSortRoom(size_t n) { return static_cast<SortItem*>(AllocateBlock((n > 0 ? n : 1) * sizeof(SortItem))); }

void PlaceOwnWords(WordTree& own, SortItem* items, size_t* next) {
  WordIndex& index = own.Counter->Index;
  for (size_t i = 0; i <= index.Mask; ++i) {
    IndexSlot slot = index.Slots[i];
    if (slot.Node == nullptr) continue;
    // The chunk is dropped here, since LinkBlock copies the item's count into the node as it is.
    slot.Count &= kCountBits;
    // Owners can write to the one room at once only if their ranges for a character don't overlap:
    // where the first has 3 words with it, the second starts 3 further on.
    items[next[FirstChar(slot)]++] = MakeItem(slot);
  }
  std::free(index.Slots);
  index.Slots = nullptr;
}

void SortSharedRange(SortItem* items, size_t from, size_t n, unsigned shared, bool alone) {
  if (n > 1) SortItems(items + from, n, shared, alone);
}

void SplitSharedRange(SortItem* items, size_t from, size_t n, unsigned shared, size_t* counts) {
  SplitItems(items + from, n, shared, counts);
}

void LinkShare(SortItem* items, size_t n, size_t share, size_t count, LinkedBlock& block, bool alone) {
  // A share ends where the next begins: 10 items in 3 shares give 0 to 3, 3 to 6 and 6 to 10. With
  // fewer items than shares some are empty, and JoinBlocks passes over those.
  LinkBlock(items, n * share / count, n * (share + 1) / count, block, alone);
}

void SettleOwners(WordTree& tree, WordTree* owners, size_t count, SortItem* items, size_t n, LinkedBlock* shares) {
  Counting& counting = *tree.Counter;
  std::free(counting.Index.Slots);
  counting.Index = WordIndex{};
  // The items point into the owners' nodes, so the blocks must change hands before the owners are
  // released.
  for (size_t k = 0; k < count; ++k) TakeNodes(counting.Pool, owners[k]);
  if (n == 0) {
    for (size_t k = 0; k < count; ++k) std::free(shares[k].Places);
    std::free(items);
    return;
  }
  // Takes over the items' memory as the tree's Ascending and frees each share's Places, so neither
  // may be used afterwards.
  JoinBlocks(tree, items, n, shares, count);
}
