// The words of a large regular file of a large vocabulary counted in chunks
// by several threads, each of which owns a share of the distinct words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/textfile.h"
#include "tree/tree.h"

// What the chunks met: whether each was read to its end, and the code of
// the first chunk that decided one for itself, where it lies, and whether
// every later chunk that decided decided alike.
struct ChunksRead {
  bool Whole;
  TextCode Code;
  uint64_t DecidedFrom;
  uint64_t DecidedTo;
  bool Agreed;
};

// Counts the text of the file open at fd from from to end, in code (or
// each chunk deciding for itself), into the tree, which holds the text
// before from (ReadyForParts made it ready), with up to threads threads,
// the main thread among them. Unless the result is whole and agreed, the
// tree's counts are not the text's.
ChunksRead CountInChunks(WordTree& tree, int fd, uint64_t from, uint64_t end, TextCode code, size_t threads);

// The memory each of threads takes beside the words it owns.
size_t ChunkThreadBytes(size_t threads);

// A part of a text is cut after a byte that separates words in every code
// and is not followed by a 26; one is looked for this far from where the
// part would end.
constexpr size_t kCutWindow = 4096;
// Where a part that would end at at ends, through the caller's window of
// kCutWindow bytes; 0 when no such byte comes soon.
uint64_t CutAfterSeparator(int fd, uint64_t at, uint64_t end, uint8_t* window);
