// Inside the tree module: a word looked up in a settled tree, which the
// tests hold the tree's shape and counts to.
#pragma once

#include "tree/tree.h"

// The node of the subtree whose word equals entry's, or nil.
Link FindEntry(Link node, const Entry& entry);
