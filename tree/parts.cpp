// The parts' counting and their adding to the tree. A word new to the tree
// is numbered after every word the tree counted itself, and after those of
// the parts before its own: its part's number above its place there.
#include "tree/parts.h"

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "tree/counting.h"
#include "tree/keys.h"

namespace {

constexpr int kPartShift = 40;  // a part has fewer than 2^40 distinct words

// Whether the slot holds the word of other, a slot of another index.
bool SameWord(const IndexSlot& slot, const IndexSlot& other) {
  if (slot.Head != other.Head || slot.Next != other.Next) return false;
  size_t len = other.Head & 0xff;
  return len <= 15 || SameLongTail(*slot.Node, len, other.Node->Chars);
}

void AddPartWord(Counting& counting, const IndexSlot& word, uint64_t first) {
  WordIndex& index = counting.Index;
  uint64_t hash = HashOfSlot(word);
  for (size_t i = hash >> index.Shift; index.Slots[i].Node != nullptr; i = (i + 1) & index.Mask) {
    if (SameWord(index.Slots[i], word)) {
      index.Slots[i].Count += word.Count;  // it came earlier
      return;
    }
  }
  if ((index.Used + 1) * 4 > (index.Mask + 1) * 3) GrowIndex(index);
  size_t len = word.Head & 0xff;
  Link node = TakeNode(counting.Pool, len);
  node->First = first;
  node->Length = static_cast<uint8_t>(len);
  std::memcpy(node->Chars, word.Node->Chars, len);
  PutInSlot(index, IndexSlot{word.Head, word.Next, node, word.Count}, hash);
  ++index.Used;
}

}  // namespace

void ReadyForParts(WordTree& tree) {
  Counting& counting = *tree.Counter;
  CountWaitingWords(counting);
  if (counting.Index.Slots == nullptr) GrowIndex(counting.Index);
}

size_t WordsCounted(const WordTree& tree) { return tree.Counter->Index.Used; }

size_t IndexSlots(const WordTree& tree) {
  return tree.Counter->Index.Slots == nullptr ? 0 : tree.Counter->Index.Mask + 1;
}

void BeginPart(const WordTree& tree, PartCount& part) {
  size_t slots = tree.Counter->Index.Mask + 1;
  part.Known = static_cast<uint16_t*>(AllocateBlock(slots * sizeof(uint16_t)));
  std::memset(part.Known, 0, slots * sizeof(uint16_t));
  part.Carries = nullptr;
  part.CarryCount = part.CarryRoom = 0;
  InitTree(part.New);
  part.New.Counter->Index.Alone = true;
}

void ForgetPart(PartCount& part) {
  std::free(part.Known);
  std::free(part.Carries);
  part.Known = nullptr;
  part.Carries = nullptr;
  ReleaseTree(part.New);
}

namespace {

[[gnu::noinline]] void Carry(PartCount& part, size_t slot) {
  if (part.CarryCount == part.CarryRoom) {
    part.CarryRoom = part.CarryRoom == 0 ? 256 : part.CarryRoom * 2;
    part.Carries = static_cast<uint32_t*>(ResizeBlock(part.Carries, part.CarryRoom * sizeof(uint32_t)));
  }
  part.Carries[part.CarryCount++] = static_cast<uint32_t>(slot);
}

}  // namespace

void CountInPart(const WordTree& tree, PartCount& part, const Entry& entry) {
  const WordIndex& index = tree.Counter->Index;
  const BoundedString& w = entry.Word;
  WaitingWord key;
  MakeHeadKey(key, w, kKeyMasks[w.Length < 16 ? w.Length : 16]);
  if (w.Length > 15) key.Hash = TailHash(key.Hash, w.Chars, w.Length);
  for (size_t i = key.Hash >> index.Shift; index.Slots[i].Node != nullptr; i = (i + 1) & index.Mask) {
    const IndexSlot& slot = index.Slots[i];
    if (slot.Head == key.Head && slot.Next == key.Next && SameTail(*slot.Node, key, w.Chars)) {
      if (++part.Known[i] == 0) Carry(part, i);
      return;
    }
  }
  InsertEntry(part.New, entry);
}

// The counts by slot first, while the slots stand where the parts saw them.
void AddParts(WordTree& tree, PartCount* parts, size_t count) {
  Counting& counting = *tree.Counter;
  WordIndex& index = counting.Index;
  for (size_t k = 0; k < count; ++k) {
    for (size_t i = 0; i <= index.Mask; ++i) index.Slots[i].Count += parts[k].Known[i];
    for (size_t c = 0; c < parts[k].CarryCount; ++c) index.Slots[parts[k].Carries[c]].Count += uint64_t{1} << 16;
  }
  for (size_t k = 0; k < count; ++k) {
    Counting& part = *parts[k].New.Counter;
    CountWaitingWords(part);
    const WordIndex& words = part.Index;
    uint64_t number = uint64_t{k + 1} << kPartShift;
    for (size_t i = 0; words.Slots != nullptr && i <= words.Mask; ++i) {
      if (words.Slots[i].Node != nullptr) AddPartWord(counting, words.Slots[i], number | words.Slots[i].Node->First);
    }
    ForgetPart(parts[k]);
  }
}
