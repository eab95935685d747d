// The words of a large regular file counted by several threads at once.
#pragma once

#include <cstdint>

#include "console/textfile.h"
#include "tree/tree.h"

// Below this many bytes one thread counts as fast: at 16 MiB threads take
// a third off the counting, at 8 MiB the first part is most of the text.
constexpr uint64_t kLeastParallelBytes = uint64_t{16} << 20;

// Counts every word of in, a regular file just opened, into the empty
// tree as ReadWord and InsertEntry one by one would, when it is large
// enough to pay and the machine has the cores; SettleTree follows. False
// when one thread is to count the rest of in with them: a small file, a
// pipe or typed text (nothing read), a part or chunk that meets a byte 26
// that ends the text or a read that fails, a chunk that decided the code
// apart (the tree empty again, in at its start).
bool CountInParallel(WordTree& tree, TextInput& in);

// The words of in, just opened, counted into the empty tree: in threads
// where that pays, the rest one by one as ReadWord gives them to
// InsertEntry in entry.
void CountWords(WordTree& tree, TextInput& in, Entry& entry);
