// The text is cut into parts after bytes that separate words in either
// code. The main thread counts the first part into the tree, alone and as
// one thread would, so that the tree holds the text's common words; then
// each further part is counted in a thread, against the tree, and the
// parts are added to it in the order of the text; where the parts' own new
// words would take too much memory, the rest is counted in chunks by the
// words' owners instead (chunks.h). Only the main thread
// touches the console: it counts a part too, reading it as the one-thread
// way reads, and while it waits for the others it watches for Ctrl-Break.
#include "programs/wordcount/parallel.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <semaphore>

#include "console/console.h"
#include "console/threads.h"
#include "programs/wordcount/chunks.h"
#include "scanner/scanner.h"
#include "tree/parts.h"

namespace {

// The first part is this share of the text, at least kLeastFirst and at
// most kMostFirst: one thread counts it alone, and 16 MiB tell the text's
// common words and how fast its vocabulary grows. Its first kLook bytes
// tell already whether the vocabulary is one for owners, who need no more:
// one that grows there as fast as kFastGrowth (Heaps' b, below) outgrows
// what parts can keep; the vocabularies of plain prose grow more slowly
// there (b about 0.45 to 0.55) and fit parts once the first part is whole.
constexpr uint64_t kFirstShare = 16;
constexpr uint64_t kLeastFirst = uint64_t{4} << 20;
constexpr uint64_t kMostFirst = uint64_t{16} << 20;
constexpr uint64_t kLook = uint64_t{1} << 20;
constexpr double kFastGrowth = 0.6;
// Beyond this many, threads no longer pay.
constexpr size_t kMostThreads = 16;
// Parts of 4 GiB or more are left to one thread: the texts that threads
// count stay shorter than 64 GiB (chunks.cpp).
constexpr uint64_t kMostPartBytes = uint64_t{4} << 30;
constexpr size_t kThreadStack = 256 * 1024;
constexpr int kBreakCheckMs = 20;

struct Part {
  uint64_t From;
  uint64_t To;
  TextInput* Input;
  PartCount Count;
  const WordTree* Tree;
  std::counting_semaphore<kMostThreads>* Done;
  bool Threaded;
};

size_t Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  size_t n = static_cast<size_t>(CPU_COUNT(&set));
  return n < kMostThreads ? n : kMostThreads;
}

// The main thread's cuts, after the first separating byte from where a
// part would end. The byte after it is no 26, which one thread's end test
// would meet behind a separator that it passed, but a part's first call
// passes as its first byte.
uint64_t CutAt(int fd, uint64_t at, uint64_t end) {
  static uint8_t window[kCutWindow];
  return CutAfterSeparator(fd, at, end, window);
}

void CountPart(Part& part) {
  Entry entry;
  while (ReadWord(*part.Input, entry.Word)) CountInPart(*part.Tree, part.Count, entry);
}

void* CountPartInThread(void* arg) {
  Part& part = *static_cast<Part*>(arg);
  CountPart(part);
  part.Done->release();
  return nullptr;
}

bool StartThread(Part& part) { return StartQuietThread(CountPartInThread, &part, kThreadStack); }

// The part was read to its end: no byte 26 ended it early, no read failed.
bool ReadWhole(const TextInput& in) { return !in.Failed && in.PartLeft == 0 && in.Pos == in.Len; }

TextInput* NewPartInput(int fd, uint64_t from, uint64_t to, TextCode code, bool alone) {
  TextInput* in = static_cast<TextInput*>(AllocateBlock(sizeof(TextInput)));
  OpenTextPart(*in, fd, from, to - from, code, alone);
  return in;
}

// The first part, counted in pieces that end at cuts (two for the look, two
// more for the rest); the words of a measure's last quarter tell how fast
// the vocabulary grows.
struct FirstPart {
  uint64_t Ends[4];
  size_t Pieces;
  size_t SplitWords;  // the words before the last quarter of the measure
  uint64_t End;
};

// Counts the text from the first part's end to a cut near to into the tree
// as one thread does, with in's own buffer; false when there is no cut or
// the piece does not read to its end.
bool CountFirst(WordTree& tree, TextInput& in, FirstPart& first, uint64_t to, uint64_t end) {
  uint64_t cut = CutAt(in.Fd, to, end);
  if (cut == 0 || cut >= end) return false;
  OpenTextPart(in, in.Fd, first.End, cut - first.End, in.Code, false);
  Entry entry;
  while (ReadWord(in, entry.Word)) InsertEntry(tree, entry);
  first.End = first.Ends[first.Pieces++] = cut;
  return ReadWhole(in);
}

// The first part measured up to about to, in two pieces, the first up to
// about three quarters of to.
bool MeasureFirst(WordTree& tree, TextInput& in, FirstPart& first, uint64_t to, uint64_t end) {
  if (!CountFirst(tree, in, first, to / 4 * 3, end)) return false;
  first.SplitWords = WordsCounted(tree);
  return CountFirst(tree, in, first, to, end);
}

// Memory that the one-thread way takes beside the tree, and what a part
// takes beside 16 bits for each slot of the tree's index and its new words
// (its text's buffer, as measured); a word's slot (of an index three
// quarters full at most) and node.
constexpr double kBaseBytes = 5 << 19;
constexpr double kPartBytes = 64 * 1024;
constexpr double kSlotBytes = 32;
constexpr double kWordBytes = 2 * kSlotBytes + 48;

// A text of n bytes holds about c * n^b distinct words (Heaps' law): b from
// the words of the first part's first three quarters and of its whole, where
// the vocabulary grows as it will grow next (a text that repeats itself has
// stopped growing there). A part then meets the words of the first part and
// more than that with its own bytes, the new ones counted on their own; the
// parts' memory is kept within half the one-thread way's.
double HeapsPower(const WordTree& tree, const FirstPart& first) {
  double splitWords = static_cast<double>(first.SplitWords);
  return splitWords > 0 ? std::log2(static_cast<double>(WordsCounted(tree)) / splitWords) / std::log2(4.0 / 3) : 1;
}

double OneThreadBytes(const WordTree& tree, const FirstPart& first, uint64_t textBytes) {
  double words = static_cast<double>(WordsCounted(tree));
  double grown = std::pow(static_cast<double>(textBytes) / static_cast<double>(first.End), HeapsPower(tree, first));
  return kBaseBytes + words * grown * kWordBytes;
}

size_t ThreadsWithinMemory(const WordTree& tree, size_t threads, const FirstPart& first, uint64_t textBytes) {
  double firstBytes = static_cast<double>(first.End);
  double size = static_cast<double>(textBytes);
  double words = static_cast<double>(WordsCounted(tree));
  double b = HeapsPower(tree, first);
  double slots = static_cast<double>(IndexSlots(tree));
  double oneThread = OneThreadBytes(tree, first, textBytes);
  for (; threads >= 2; --threads) {
    double part = (size - firstBytes) / static_cast<double>(threads);
    double newWords = words * (std::pow((firstBytes + part) / firstBytes, b) - 1);
    double partBytes = kPartBytes + slots * sizeof(uint16_t) + newWords * kWordBytes;
    if (partBytes * static_cast<double>(threads) <= oneThread / 2) break;
  }
  return threads;
}

// The owners hold the words once, as one thread does, but take the first
// part's index again while they begin, and each thread its own room: all
// of it within half of what one thread would take, and the index's copy
// beside what the first part takes within a quarter more than that. A
// vocabulary that grows slowly (b below a half) is taken to have stopped
// growing, as a text of a bounded vocabulary's does.
size_t OwnersWithinMemory(const WordTree& tree, size_t threads, const FirstPart& first, uint64_t textBytes) {
  double now = kBaseBytes + static_cast<double>(WordsCounted(tree)) * kWordBytes;
  double oneThread = HeapsPower(tree, first) < 0.5 ? now : OneThreadBytes(tree, first, textBytes);
  double index = static_cast<double>(IndexSlots(tree)) * kSlotBytes;
  for (; threads >= 2; --threads) {
    double rooms = static_cast<double>(ChunkThreadBytes(threads) * threads);
    if (rooms <= oneThread / 2 && now + index + rooms <= oneThread * 5 / 4) break;
  }
  return threads;
}

// The tree empty again and in at the text's start, in the code the user
// gave or none, for one thread.
void StartOver(WordTree& tree, TextInput& in, TextCode given) {
  ReleaseTree(tree);
  InitTree(tree);
  in.Code = given;
  ResumeTextAt(in, 0);
}

// The code that the first part to meet a byte from 80 hex up decided: the
// text's, as one thread decides it there.
TextCode CodeOfText(Part* parts, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    if (parts[k].Input->Code != TextCode::Undecided) return parts[k].Input->Code;
  }
  return TextCode::Undecided;
}

// Where the first byte from 80 hex up lies from from on, or to when none
// does before to.
uint64_t FirstHighByte(int fd, uint64_t from, uint64_t to) {
  static uint8_t block[64 * 1024];  // the main thread's
  while (from < to) {
    size_t want = to - from < sizeof block ? static_cast<size_t>(to - from) : sizeof block;
    ssize_t got = pread(fd, block, want, static_cast<off_t>(from));
    if (got <= 0) return to;
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] >= 0x80) return from + static_cast<uint64_t>(i);
    }
    from += static_cast<uint64_t>(got);
  }
  return to;
}

// One thread chooses the text's code at its first byte from 80 hex up,
// looking at up to kCodeChoiceBytes bytes from there: the part of the text
// that chose it held them all, or chose where one thread would not.
bool ChoseAsOneThread(int fd, uint64_t from, uint64_t to) {
  uint64_t high = FirstHighByte(fd, from, to);
  return high == to || high + kCodeChoiceBytes <= to;
}

// Whether one thread would have chosen the code the parts read in: where
// the first part chose, or else at the part that decided first.
bool ChoseAlike(int fd, TextCode given, TextCode code, const FirstPart& first, uint64_t decidedFrom,
                uint64_t decidedTo) {
  if (given != TextCode::Undecided) return true;
  if (code != TextCode::Undecided) {
    // One piece of the first part chose.
    uint64_t high = FirstHighByte(fd, 0, first.End);
    size_t k = 0;
    while (first.Ends[k] <= high) ++k;
    return ChoseAsOneThread(fd, high, first.Ends[k]);
  }
  return decidedTo == 0 || ChoseAsOneThread(fd, decidedFrom, decidedTo);
}

// The rest of the text, whose vocabulary is large, in chunks whose words
// are each held once.
bool CountOwned(WordTree& tree, TextInput& in, TextCode given, const FirstPart& first, size_t threads, uint64_t end) {
  TextCode code = in.Code;
  ChunksRead read = CountInChunks(tree, in.Fd, first.End, end, code, threads);
  if (!read.Whole || !read.Agreed || !ChoseAlike(in.Fd, given, code, first, read.DecidedFrom, read.DecidedTo)) {
    StartOver(tree, in, given);
    return false;
  }
  ResumeTextAt(in, end);
  return true;
}

}  // namespace

bool CountInParallel(WordTree& tree, TextInput& in) {
  uint64_t size = KnownLength(in);
  size_t threads = Cores();
  if (!in.Open || in.Part || in.Pos != in.Len || size < kLeastParallelBytes || threads < 2 ||
      size / threads >= kMostPartBytes) {
    return false;
  }
  // The text begins at the file's start, and is read byte by byte: UTF-16,
  // given or chosen by a byte-order mark at that start, is made into UTF-8
  // as it is read, which parts cannot cut.
  uint8_t mark[2];
  if (lseek(in.Fd, 0, SEEK_CUR) != 0 || in.Units.Order != UnitOrder::None ||
      (in.Code == TextCode::Undecided && pread(in.Fd, mark, 2, 0) == 2 &&
       ((mark[0] == 0xff && mark[1] == 0xfe) || (mark[0] == 0xfe && mark[1] == 0xff)))) {
    return false;
  }
  uint64_t end = size;
  TextCode given = in.Code;

  // The first look measured; a vocabulary too large for parts there is
  // counted by owners at once, else the first part measured again whole.
  FirstPart first{};
  uint64_t firstSize = std::clamp(size / kFirstShare, kLeastFirst, kMostFirst);
  size_t owners = 0;
  bool whole = MeasureFirst(tree, in, first, kLook, end);
  if (whole && HeapsPower(tree, first) >= kFastGrowth && ThreadsWithinMemory(tree, threads, first, size) < 2) {
    owners = OwnersWithinMemory(tree, threads, first, size);
  }
  if (whole && owners < 2) whole = MeasureFirst(tree, in, first, firstSize, end);
  if (!whole) {
    StartOver(tree, in, given);
    return false;
  }
  TextCode code = in.Code;
  ReadyForParts(tree);
  if (owners < 2) threads = ThreadsWithinMemory(tree, threads, first, size);
  if (owners < 2 && threads < 2) owners = OwnersWithinMemory(tree, Cores(), first, size);
  if (owners >= 2) return CountOwned(tree, in, given, first, owners, end);
  if (threads < 2) {
    ResumeTextAt(in, first.End);
    return false;
  }

  // The rest in a part for each thread; a boundary with no separator near
  // it joins two parts.
  Part parts[kMostThreads];
  size_t count = 0;
  std::counting_semaphore<kMostThreads> done{0};
  uint64_t from = first.End;
  for (size_t k = 0; k < threads && from < end; ++k) {
    uint64_t to = k + 1 == threads ? end : CutAt(in.Fd, from + (end - from) / (threads - k), end);
    if (to == 0 || to >= end) to = end;
    Part& part = parts[count++];
    part.Tree = &tree;
    part.Done = &done;
    part.From = from;
    part.To = to;
    part.Input = NewPartInput(in.Fd, from, to, code, to != end);
    BeginPart(tree, part.Count);
    from = to;
  }
  // The last part is the main thread's own, read with the screen's and the
  // keyboard's checks; one that gets no thread is counted here too.
  size_t running = 0;
  for (size_t k = 0; k + 1 < count; ++k) {
    parts[k].Threaded = StartThread(parts[k]);
    running += parts[k].Threaded ? 1 : 0;
  }
  for (size_t k = 0; k < count; ++k) {
    if (k + 1 == count || !parts[k].Threaded) {
      parts[k].Input->Alone = false;
      CountPart(parts[k]);
    }
  }
  while (running > 0) {
    if (done.try_acquire_for(std::chrono::milliseconds(kBreakCheckMs))) --running;
    CheckBreak();
  }

  // A later part that decided the other way for itself is counted again in
  // the text's code.
  TextCode text = CodeOfText(parts, count);
  for (size_t k = 0; k < count; ++k) {
    TextInput& input = *parts[k].Input;
    if (input.Code == TextCode::Undecided || input.Code == text || !ReadWhole(input)) continue;
    ForgetPart(parts[k].Count);
    OpenTextPart(input, in.Fd, parts[k].From, parts[k].To - parts[k].From, text, false);
    BeginPart(tree, parts[k].Count);
    CountPart(parts[k]);
  }
  uint64_t decidedFrom = 0;
  uint64_t decidedTo = 0;
  for (size_t k = 0; k < count; ++k) {
    if (parts[k].Input->Code == TextCode::Undecided) continue;
    decidedFrom = parts[k].From;
    decidedTo = parts[k].To;
    break;
  }
  bool counted = ChoseAlike(in.Fd, given, code, first, decidedFrom, decidedTo);
  for (size_t k = 0; k < count; ++k) counted = counted && ReadWhole(*parts[k].Input);
  if (counted) {
    PartCount counts[kMostThreads];
    for (size_t k = 0; k < count; ++k) counts[k] = parts[k].Count;
    AddParts(tree, counts, count);
  }
  for (size_t k = 0; k < count; ++k) {
    if (!counted) ForgetPart(parts[k].Count);
    std::free(parts[k].Input);
  }
  if (!counted) {
    StartOver(tree, in, given);
    return false;
  }
  ResumeTextAt(in, end);
  return true;
}

void CountWords(WordTree& tree, TextInput& in, Entry& entry) {
  if (CountInParallel(tree, in)) return;
  while (ReadWord(in, entry.Word)) InsertEntry(tree, entry);
}
