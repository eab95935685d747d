// The three listings, and the chosen forms of them. The pre-order one walks
// the tree with its path kept on the heap, so that no tree is too deep for
// it, through the places of the nodes below (tree.h), some lines ahead of
// the nodes it writes; the other two walk the nodes in ascending order as
// the settled tree lists them, or in their order by count.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <semaphore>

#include "console/console.h"
#include "console/threads.h"
#include "tree/ahead.h"
#include "tree/tree.h"

namespace {

struct Pending {
  size_t Place;
  int64_t Depth;
};

struct PendingStack {
  Pending* Items;
  size_t Count;
  size_t Capacity;
};

void Push(PendingStack& s, size_t place, int64_t depth) {
  if (s.Count == s.Capacity) {
    s.Capacity = s.Capacity == 0 ? 64 : s.Capacity * 2;
    s.Items = static_cast<Pending*>(ResizeBlock(s.Items, s.Capacity * sizeof(Pending)));
  }
  s.Items[s.Count++] = Pending{place, depth};
}

constexpr std::string_view kBetween = " - ";

void WriteEntryLine(const Node& n, uint64_t blanks = 0, std::string_view between = kBetween) {
  WriteCountedLine(blanks, WordOf(n), between, n.Count);
}

// How many nodes ahead the ascending listings fetch: the nodes lie in order
// of first occurrence, not of their words.
constexpr size_t kAhead = 16;

// The k-th node of a listing: of the order by count when there is one.
Link NodeAt(const WordTree& tree, const Link* nodes, size_t k) {
  return nodes != nullptr ? nodes[k] : tree.Ascending[k].Node;
}

// The lines of the nodes from to to, at most most of them.
void ListNodes(const WordTree& tree, const Link* nodes, size_t from, size_t to, bool repeatedOnly, uint64_t most,
               std::string_view between) {
  for (size_t k = from; k < to && most > 0; ++k) {
    if (k + kAhead < to) __builtin_prefetch(NodeAt(tree, nodes, k + kAhead));
    const Node& n = *NodeAt(tree, nodes, k);
    if (repeatedOnly && n.Count == 1) continue;
    WriteEntryLine(n, 0, between);
    --most;
  }
}

// Where node stands among the tree's nodes in ascending order.
size_t PositionOf(const WordTree& tree, Link node) {
  size_t low = 0;
  size_t high = tree.NodeCount;
  while (high - low > 1) {
    size_t middle = low + (high - low) / 2;
    if (WordOf(*node) < WordOf(*tree.Ascending[middle].Node)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return low;
}

// The nodes of a subtree stand together in ascending order, from its
// leftmost node to its rightmost.
void ListAscending(const WordTree& tree, Link node, bool repeatedOnly) {
  if (node == nullptr) return;
  size_t first = 0;
  size_t last = tree.NodeCount - 1;
  if (node != tree.Root) {
    Link leftmost = node;
    while (leftmost->Left != nullptr) leftmost = leftmost->Left;
    Link rightmost = node;
    while (rightmost->Right != nullptr) rightmost = rightmost->Right;
    first = PositionOf(tree, leftmost);
    last = PositionOf(tree, rightmost);
  }
  ListNodes(tree, nullptr, first, last + 1, repeatedOnly, UINT64_MAX, kBetween);
}

// The alphabetical listings of one tree's root, in order and repeated,
// each put together ahead in kPieces pieces of its nodes, a thread each.
constexpr size_t kPieces = 4;
// Below this many nodes the threads take longer to start than they save.
constexpr size_t kLeastAheadNodes = 65536;

struct Piece {
  const WordTree* Tree;
  const Link* Nodes;  // nil: in ascending order
  std::string_view Between;
  bool RepeatedOnly;
  size_t From;
  size_t To;
  char* Lines;
  size_t Length;
  bool Started;
  std::binary_semaphore Done{0};
};

struct Ahead {
  Piece Pieces[kPieces];
  bool Started;
  bool Written;
};

Ahead gAhead[2];
constexpr size_t kLeastLines = size_t{1} << 20;

void PutNodes(Piece& piece) {
  const WordTree& tree = *piece.Tree;
  size_t room = 0;
  for (size_t k = piece.From; k < piece.To; ++k) {
    if (k + kAhead < piece.To) __builtin_prefetch(NodeAt(tree, piece.Nodes, k + kAhead));
    const Node& n = *NodeAt(tree, piece.Nodes, k);
    if (piece.RepeatedOnly && n.Count == 1) continue;
    size_t most = CountedLineRoom(0, WordOf(n), piece.Between);
    if (piece.Length + most > room) {
      room = room * 2 > kLeastLines ? room * 2 : kLeastLines;
      piece.Lines = static_cast<char*>(ResizeBlock(piece.Lines, room));
    }
    piece.Length = static_cast<size_t>(
        PutCountedLine(piece.Lines + piece.Length, 0, WordOf(n), piece.Between, n.Count) - piece.Lines);
  }
}

std::atomic<bool>* gHold = nullptr;
std::atomic<bool>* gWriting = nullptr;

void* PutPiece(void* arg) {
  Piece& piece = *static_cast<Piece*>(arg);
  std::atomic<bool>* hold = gHold;
  if (hold != nullptr) {
    while (*hold) usleep(1000);
  }
  PutNodes(piece);
  piece.Done.release();
  return nullptr;
}

// Writes the listing put together ahead for the root of tree in the order
// of nodes, once, each piece that got no thread put together now; false
// when there is none.
bool WriteAhead(const WordTree& tree, const Link* nodes, std::string_view between, Ahead& ahead) {
  const Piece& first = ahead.Pieces[0];
  if (!ahead.Started || ahead.Written || first.Tree != &tree || first.Nodes != nodes || first.Between != between) {
    return false;
  }
  if (gWriting != nullptr) *gWriting = true;
  for (Piece& piece : ahead.Pieces) {
    if (piece.Started) {
      piece.Done.acquire();
    } else {
      PutNodes(piece);
    }
    WriteLines(std::string_view(piece.Lines, piece.Length));
    std::free(piece.Lines);
    piece.Lines = nullptr;
  }
  ahead.Written = true;
  return true;
}

}  // namespace

void HoldListingsAhead(std::atomic<bool>* hold, std::atomic<bool>* writing) {
  gHold = hold;
  gWriting = writing;
}

void ListAheadInThread(const WordTree& tree) {
  ListChosenAhead(tree, ListingChoice{nullptr, UINT64_MAX, kBetween}, true, true);
}

void ListChosenAhead(const WordTree& tree, const ListingChoice& choice, bool all, bool repeated) {
  // Lines cut short of the end are not worth it in ascending order.
  if (tree.NodeCount < kLeastAheadNodes || (choice.ByCount == nullptr && choice.Most < tree.NodeCount)) return;
  for (size_t a = 0; a < 2; ++a) {
    Ahead& ahead = gAhead[a];
    if ((a == 0 ? !all : !repeated) || (ahead.Started && !ahead.Written)) continue;
    ahead.Started = true;
    ahead.Written = false;
    size_t count = tree.NodeCount;
    if (choice.ByCount != nullptr) count = a == 0 ? choice.ByCount->Length : choice.ByCount->Repeated;
    for (size_t p = 0; p < kPieces; ++p) {
      Piece& piece = ahead.Pieces[p];
      piece.Tree = &tree;
      piece.Nodes = choice.ByCount != nullptr ? choice.ByCount->Nodes : nullptr;
      piece.Between = choice.Between;
      piece.RepeatedOnly = a == 1;
      piece.From = count * p / kPieces;
      piece.To = count * (p + 1) / kPieces;
      piece.Lines = nullptr;
      piece.Length = 0;
      piece.Started = StartQuietThread(PutPiece, &piece, kQuietThreadStack);
    }
  }
}

namespace {

// A line of the pre-order listing, or with rowBetween a row of its table.
void WritePreOrderLine(const Node& n, int64_t depth, std::string_view rowBetween) {
  uint64_t fromRoot = depth > 0 ? static_cast<uint64_t>(depth) : 0;
  if (rowBetween.empty()) {
    WriteEntryLine(n, fromRoot);
  } else {
    WriteCount(fromRoot);
    WriteText(rowBetween);
    WriteEntryLine(n, 0, rowBetween);
  }
}

void WalkPreOrder(const WordTree& tree, Link node, int64_t depth, std::string_view rowBetween) {
  if (node == nullptr) return;
  // The walk runs kAhead lines ahead of the writing: it fetches each node
  // it comes to, and the places below it, which it comes to soon.
  PendingStack stack{};
  Push(stack, PositionOf(tree, node), depth);
  Pending ahead[kAhead];
  size_t walked = 0;
  size_t written = 0;
  for (;;) {
    while (walked - written < kAhead && stack.Count > 0) {
      Pending top = stack.Items[--stack.Count];
      const Placed& at = tree.Ascending[top.Place];
      __builtin_prefetch(at.Node);
      if (at.Right != kNoPlace) {
        __builtin_prefetch(&tree.Ascending[at.Right]);
        Push(stack, at.Right, top.Depth + 1);
      }
      if (at.Left != kNoPlace) {
        __builtin_prefetch(&tree.Ascending[at.Left]);
        Push(stack, at.Left, top.Depth + 1);
      }
      ahead[walked++ % kAhead] = top;
    }
    if (walked == written) break;
    Pending line = ahead[written++ % kAhead];
    WritePreOrderLine(*tree.Ascending[line.Place].Node, line.Depth, rowBetween);
  }
  std::free(stack.Items);
}

}  // namespace

void ListPreOrder(const WordTree& tree, Link node, int64_t depth) { WalkPreOrder(tree, node, depth, {}); }

void ListPreOrderRows(const WordTree& tree, std::string_view between) { WalkPreOrder(tree, tree.Root, 0, between); }

void ListInOrder(const WordTree& tree, Link node) {
  if (node != tree.Root || !WriteAhead(tree, nullptr, kBetween, gAhead[0])) ListAscending(tree, node, false);
}

void ListRepeated(const WordTree& tree, Link node) {
  if (node != tree.Root || !WriteAhead(tree, nullptr, kBetween, gAhead[1])) ListAscending(tree, node, true);
}

void ListChosen(const WordTree& tree, const ListingChoice& choice, bool repeatedOnly) {
  const CountOrder* order = choice.ByCount;
  const Link* nodes = order != nullptr ? order->Nodes : nullptr;
  if (WriteAhead(tree, nodes, choice.Between, gAhead[repeatedOnly ? 1 : 0])) return;
  size_t count = order == nullptr ? tree.NodeCount : repeatedOnly ? order->Repeated : order->Length;
  ListNodes(tree, nodes, 0, count, repeatedOnly, choice.Most, choice.Between);
}
