// Counting a text in parts at once. The tree counts the text's first part
// itself; each further part is then counted in a thread of its own against
// the tree's words, which it only reads, and the parts are added to the
// tree, which settles into the tree of the whole text as if it had counted
// every word itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/tree.h"

// A part's counts: one for each word of the tree, by its slot in the
// tree's index, kept in 16 bits whose every wrap a carry notes (a carry
// for each 2^16 words of the part at most); and the words new to the tree
// in a tree of their own.
struct PartCount {
  uint16_t* Known;
  uint32_t* Carries;  // a slot for each 2^16 of its word (a first part's index has fewer than 2^32)
  size_t CarryCount;
  size_t CarryRoom;
  WordTree New;
};

// Every word the tree holds waiting is counted, so that parts can be
// counted against it; until AddParts the tree is only read.
void ReadyForParts(WordTree& tree);
void BeginPart(const WordTree& tree, PartCount& part);
// Gives the part's counts back to the heap, without adding them.
void ForgetPart(PartCount& part);
// What the tree holds so far: its distinct words, the slots of its index.
size_t WordsCounted(const WordTree& tree);
size_t IndexSlots(const WordTree& tree);
// One occurrence of entry's word in the part.
void CountInPart(const WordTree& tree, PartCount& part, const Entry& entry);
// Adds the parts, which follow the text the tree counted in this order, and
// gives their memory back.
void AddParts(WordTree& tree, PartCount* parts, size_t count);
