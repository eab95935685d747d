// Counting the words of a text into the word tree: the one entry point of
// the program's counting, one thread or several.
#pragma once

#include "console/textfile.h"
#include "tree/tree.h"

// The words of in, just opened, counted into the empty tree as ReadWord and
// InsertEntry one by one would count them, entry the word buffer; a large
// regular file is counted by several threads where the machine has the
// cores, and the tree is then settled already (SettleTree finds nothing
// left to do).
void CountWords(WordTree& tree, TextInput& in, Entry& entry);
