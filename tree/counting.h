// Inside the tree module: what the counting leaves to SettleTree.
#pragma once

#include "tree/tree.h"

// Counts the words still waiting in the queue.
void CountWaitingWords(WordTree& tree);
