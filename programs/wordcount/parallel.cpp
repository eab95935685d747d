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
// common words and how fast its vocabulary grows.
constexpr uint64_t kFirstShare = 16;
constexpr uint64_t kLeastFirst = uint64_t{4} << 20;
constexpr uint64_t kMostFirst = uint64_t{16} << 20;
// Beyond this many, threads no longer pay.
constexpr size_t kMostThreads = 8;
// A part counts fewer than 2^32 of each word.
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

// Counts the text from from to to into the tree as one thread does, with
// in's own buffer; false when it does not read to its end.
bool CountFirst(WordTree& tree, TextInput& in, uint64_t from, uint64_t to) {
  OpenTextPart(in, in.Fd, from, to - from, in.Code, false);
  Entry entry;
  while (ReadWord(in, entry.Word)) InsertEntry(tree, entry);
  return ReadWhole(in);
}

// Memory that the one-thread way takes beside the tree, and what a part
// takes beside its new words (its text's buffer, its first index and
// nodes, as measured); a word's slot (of an index three quarters full at
// most) and node.
constexpr double kBaseBytes = 5 << 19;
constexpr double kPartBytes = 192 * 1024;
constexpr double kSlotBytes = 32;
constexpr double kWordBytes = 2 * kSlotBytes + 48;

// A text of n bytes holds about c * n^b distinct words (Heaps' law): b from
// the words of the first part's first three quarters and of its whole, where
// the vocabulary grows as it will grow next (a text that repeats itself has
// stopped growing there). A part then meets the words of the first part and
// more than that with its own bytes, the new ones counted on their own; the
// parts' memory is kept within half the one-thread way's.
double HeapsPower(const WordTree& tree, double splitWords) {
  return splitWords > 0 ? std::log2(static_cast<double>(WordsCounted(tree)) / splitWords) / std::log2(4.0 / 3) : 1;
}

double OneThreadBytes(const WordTree& tree, double splitWords, double firstBytes, double size) {
  double words = static_cast<double>(WordsCounted(tree));
  return kBaseBytes + words * std::pow(size / firstBytes, HeapsPower(tree, splitWords)) * kWordBytes;
}

size_t ThreadsWithinMemory(const WordTree& tree, size_t threads, double splitWords, double firstBytes, double size) {
  double words = static_cast<double>(WordsCounted(tree));
  double b = HeapsPower(tree, splitWords);
  double slots = static_cast<double>(IndexSlots(tree));
  double oneThread = OneThreadBytes(tree, splitWords, firstBytes, size);
  for (; threads >= 2; --threads) {
    double part = (size - firstBytes) / static_cast<double>(threads);
    double newWords = words * (std::pow((firstBytes + part) / firstBytes, b) - 1);
    double partBytes = kPartBytes + slots * sizeof(uint32_t) + newWords * kWordBytes;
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
size_t OwnersWithinMemory(const WordTree& tree, size_t threads, double splitWords, double firstBytes, double size) {
  double now = kBaseBytes + static_cast<double>(WordsCounted(tree)) * kWordBytes;
  double oneThread = HeapsPower(tree, splitWords) < 0.5 ? now : OneThreadBytes(tree, splitWords, firstBytes, size);
  double index = static_cast<double>(IndexSlots(tree)) * kSlotBytes;
  for (; threads >= 2; --threads) {
    double rooms = static_cast<double>(ChunkThreadBytes(threads) * threads);
    if (rooms <= oneThread / 2 && now + index + rooms <= oneThread * 5 / 4) break;
  }
  return threads;
}

// The tree empty again and in at the text's start, for one thread.
void StartOver(WordTree& tree, TextInput& in, uint64_t begin) {
  ReleaseTree(tree);
  InitTree(tree);
  in.Code = TextCode::Undecided;
  ResumeTextAt(in, begin);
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
bool ChoseAlike(int fd, TextCode given, TextCode code, uint64_t begin, uint64_t splitEnd, uint64_t firstEnd,
                uint64_t decidedFrom, uint64_t decidedTo) {
  if (given != TextCode::Undecided) return true;
  if (code != TextCode::Undecided) {
    // One piece of the first part chose.
    uint64_t high = FirstHighByte(fd, begin, firstEnd);
    return ChoseAsOneThread(fd, high, high < splitEnd ? splitEnd : firstEnd);
  }
  return decidedTo == 0 || ChoseAsOneThread(fd, decidedFrom, decidedTo);
}

// The rest of the text, whose vocabulary is large, in chunks whose words
// are each held once.
bool CountOwned(WordTree& tree, TextInput& in, TextCode given, TextCode code, uint64_t begin, uint64_t splitEnd,
                uint64_t firstEnd, uint64_t end, size_t splitWords) {
  size_t threads = OwnersWithinMemory(tree, Cores(), static_cast<double>(splitWords),
                                      static_cast<double>(firstEnd - begin), static_cast<double>(end - begin));
  if (threads < 2) {
    ResumeTextAt(in, firstEnd);
    return false;
  }
  ChunksRead read = CountInChunks(tree, in.Fd, firstEnd, end, code, threads);
  if (!read.Whole || !read.Agreed ||
      !ChoseAlike(in.Fd, given, code, begin, splitEnd, firstEnd, read.DecidedFrom, read.DecidedTo)) {
    StartOver(tree, in, begin);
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
  uint64_t begin = 0;
  uint64_t end = size;
  TextCode given = in.Code;

  // The first part in two pieces: the words its last quarter adds tell how
  // many a part will add.
  uint64_t firstSize = std::clamp(size / kFirstShare, kLeastFirst, kMostFirst);
  uint64_t splitEnd = CutAt(in.Fd, begin + firstSize / 4 * 3, end);
  uint64_t firstEnd = splitEnd == 0 ? 0 : CutAt(in.Fd, begin + firstSize, end);
  if (firstEnd == 0 || firstEnd >= end) return false;
  bool whole = CountFirst(tree, in, begin, splitEnd);
  size_t splitWords = WordsCounted(tree);
  if (!whole || !CountFirst(tree, in, splitEnd, firstEnd)) {
    StartOver(tree, in, begin);
    return false;
  }
  TextCode code = in.Code;
  ReadyForParts(tree);
  threads = ThreadsWithinMemory(tree, threads, static_cast<double>(splitWords), static_cast<double>(firstEnd - begin),
                                static_cast<double>(size));
  if (threads < 2) return CountOwned(tree, in, given, code, begin, splitEnd, firstEnd, end, splitWords);

  // The rest in a part for each thread; a boundary with no separator near
  // it joins two parts.
  Part parts[kMostThreads];
  size_t count = 0;
  std::counting_semaphore<kMostThreads> done{0};
  uint64_t from = firstEnd;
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
    std::free(parts[k].Count.Known);
    ReleaseTree(parts[k].Count.New);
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
  bool counted = ChoseAlike(in.Fd, given, code, begin, splitEnd, firstEnd, decidedFrom, decidedTo);
  for (size_t k = 0; k < count; ++k) counted = counted && ReadWhole(*parts[k].Input);
  if (counted) {
    PartCount counts[kMostThreads];
    for (size_t k = 0; k < count; ++k) counts[k] = parts[k].Count;
    AddParts(tree, counts, count);
  }
  for (size_t k = 0; k < count; ++k) {
    if (!counted) {
      std::free(parts[k].Count.Known);
      ReleaseTree(parts[k].Count.New);
    }
    std::free(parts[k].Input);
  }
  if (!counted) {
    StartOver(tree, in, begin);
    return false;
  }
  ResumeTextAt(in, end);
  return true;
}

void CountWords(WordTree& tree, TextInput& in, Entry& entry) {
  if (CountInParallel(tree, in)) return;
  while (ReadWord(in, entry.Word)) InsertEntry(tree, entry);
}
