// Counting a large regular file by several threads, morsel-driven: each
// thread takes the next morsel of the text (cut where the scanner says a
// text may be cut), counts its words into a cache of its own and merges the
// words that leave the cache into the shared partitions (partitions.h).
// Once every morsel is counted, the threads settle the tree together: the
// partitions' words placed by first character, the ranges sorted (the
// largest split first) by whichever thread is free, each thread's share of
// the sorted words linked, and the shares joined along their spines.
//
// Only the main thread touches the console: it counts morsels too, reading
// them as the one-thread way reads, and looks for Ctrl-Break while it waits.
#include "tree/engine.h"

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <semaphore>

#include "console/console.h"
#include "console/threads.h"
#include "scanner/cuts.h"
#include "scanner/scanner.h"
#include "tree/count_words.h"
#include "tree/partitions.h"
#include "tree/sorting.h"

namespace {

constexpr auto kBreakCheck = std::chrono::milliseconds(20);
// The main thread decides the text's code before the threads start where
// its first byte from 80 hex up lies this near its start.
constexpr size_t kFirstLook = 64 * 1024;
// A range of more words than half a thread's share is split by its next
// character before it is sorted; at most this many ranges are split.
constexpr size_t kMostSplits = 64;
constexpr unsigned kKeyChars = 16;
constexpr uint64_t kNoStart = UINT64_MAX;
constexpr uint64_t kUnscanned = UINT64_MAX;
constexpr uint64_t kNoHigh = UINT64_MAX - 1;

EngineSettings gSettings;

struct SortJob {
  size_t From;
  size_t Count;
  unsigned Shared;  // the characters its words share
};

struct Engine;

struct Worker {
  size_t Number;
  Engine* All;
  TextInput* Input;
  LocalCounts* Local;
  LinkedBlock Share;
  uint8_t Window[kCutWindow];
};

struct Engine {
  int Fd;
  uint64_t Size;
  UnitOrder Order;
  uint64_t MorselBytes;
  uint64_t Morsels;
  bool Backwards;
  std::atomic<bool>* HoldSettling;
  size_t Count;
  Worker* Workers[kMostThreads];
  std::atomic<uint64_t> NextMorsel;
  std::atomic<bool> Stop;
  std::atomic<bool> Failed;
  std::atomic<bool> EndedEarly;
  // The text's code once a morsel meets the text's first byte from 80 hex
  // up, and where each morsel's first such byte lies while it is not known.
  std::atomic<TextCode> Decided;
  std::atomic<uint64_t>* HighAt;
  Partitions Parts;
  bool Abandoned;
  // The threads meet between the steps of settling.
  std::mutex MeetLock;
  std::condition_variable MeetWake;
  size_t Met;
  uint64_t Meetings;
  std::atomic<size_t> NextPartition;
  SortItem* Items;
  size_t Words;
  std::mutex SortLock;
  std::condition_variable SortWake;
  SortJob Sorts[kFirstChars + kMostSplits * 255];
  size_t SortCount;
  size_t Splitting;
  size_t SplitsLeft;
  std::counting_semaphore<kMostThreads> Go{0};
  std::counting_semaphore<kMostThreads> Done{0};
};

// Static: a thread may still be leaving Done.release() when the count is over.
Engine gEngine;

bool IsMain(const Worker& w) { return w.Number == 0; }

void Reach(EnginePhase phase) {
  if (gSettings.Reached != nullptr) *gSettings.Reached = phase;
}

size_t Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<size_t>(CPU_COUNT(&set));
}

// Waits once to be woken; the main thread looks for Ctrl-Break meanwhile.
void Await(const Worker& w, std::condition_variable& wake, std::unique_lock<std::mutex>& lock) {
  if (IsMain(w)) {
    wake.wait_for(lock, kBreakCheck);
    lock.unlock();
    CheckBreak();
    lock.lock();
  } else {
    wake.wait(lock);
  }
}

void Meet(Worker& w) {
  Engine& e = *w.All;
  std::unique_lock<std::mutex> lock(e.MeetLock);
  uint64_t meeting = e.Meetings;
  if (++e.Met == e.Count) {
    e.Met = 0;
    ++e.Meetings;
    e.MeetWake.notify_all();
    return;
  }
  while (e.Meetings == meeting) Await(w, e.MeetWake, lock);
}

// Where morsel j begins: at a cut near its share's start, or nowhere when
// no place to cut lies there.
uint64_t MorselStart(Worker& w, uint64_t j) {
  const Engine& e = *w.All;
  if (j == 0) return 0;
  uint64_t at = j * e.MorselBytes;
  size_t want = e.Size - at < kCutWindow ? static_cast<size_t>(e.Size - at) : kCutWindow;
  ssize_t got = pread(e.Fd, w.Window, want, static_cast<off_t>(at));
  if (got <= 0) return kNoStart;
  size_t cut = CutAfter(w.Window, static_cast<size_t>(got), e.Order);
  return cut == kNoCut || at + cut >= e.Size ? kNoStart : at + cut;
}

// The bounds of morsel j; false when it has none, its bytes being the
// morsel's before it.
bool MorselBounds(Worker& w, uint64_t j, uint64_t& from, uint64_t& to) {
  const Engine& e = *w.All;
  from = MorselStart(w, j);
  if (from == kNoStart) return false;
  to = e.Size;
  for (uint64_t k = j + 1; k < e.Morsels; ++k) {
    uint64_t next = MorselStart(w, k);
    if (next != kNoStart) {
      to = next;
      break;
    }
  }
  return true;
}

uint64_t CodeDecidedAt(Engine& e, uint8_t* block, size_t room, uint64_t from, uint64_t to);
TextCode DecideAsOneThread(Engine& e, TextInput& in, uint64_t from);

// Where the first byte from 80 hex up of morsel j, from from to to, lies,
// kNoHigh where it has none, looked for once by whoever comes first.
uint64_t ScanMorsel(Worker& w, uint64_t j, uint64_t from, uint64_t to) {
  Engine& e = *w.All;
  uint64_t known = e.HighAt[j].load(std::memory_order_acquire);
  if (known != kUnscanned) return known;
  uint64_t at = CodeDecidedAt(e, w.Input->Buffer, sizeof w.Input->Buffer, from, to);
  uint64_t high = at < to ? at : kNoHigh;
  e.HighAt[j].store(high, std::memory_order_release);
  return high;
}

// The same for a morsel whose bounds are still to be found.
uint64_t ScanMorsel(Worker& w, uint64_t j) {
  uint64_t known = w.All->HighAt[j].load(std::memory_order_acquire);
  if (known != kUnscanned) return known;
  uint64_t from, to;
  if (MorselBounds(w, j, from, to)) return ScanMorsel(w, j, from, to);
  w.All->HighAt[j].store(kNoHigh, std::memory_order_release);
  return kNoHigh;
}

// The text's code for morsel j, which holds a byte from 80 hex up: the code
// one thread decides at the text's first such byte, which the first morsel
// that holds one holds. Every morsel before j is looked at, by this thread
// where no other has yet, so that no thread waits for another.
TextCode AwaitCode(Worker& w, uint64_t j) {
  Engine& e = *w.All;
  uint64_t first = j;
  for (uint64_t i = 0; i < j && e.Decided == TextCode::Undecided; ++i) {
    if (ScanMorsel(w, i) != kNoHigh) {
      first = i;
      break;
    }
  }
  if (e.Decided == TextCode::Undecided) {
    uint64_t from, to;
    MorselBounds(w, first, from, to);
    TextCode code = DecideAsOneThread(e, *w.Input, from);
    TextCode undecided = TextCode::Undecided;
    e.Decided.compare_exchange_strong(undecided, code);
  }
  return e.Decided;
}

void CountMorsel(Worker& w, uint64_t j) {
  Engine& e = *w.All;
  uint64_t from, to;
  if (!MorselBounds(w, j, from, to)) {
    e.HighAt[j].store(kNoHigh, std::memory_order_release);
    return;
  }
  // Until the code is known, a morsel that holds a byte from 80 hex up is
  // read in the text's code, which it may have to decide.
  TextCode code = e.Decided;
  if (code == TextCode::Undecided && ScanMorsel(w, j, from, to) != kNoHigh) code = AwaitCode(w, j);
  TextInput& in = *w.Input;
  bool main = IsMain(w);
  OpenTextPiece(in, e.Fd, from, to - from, code, !main, e.Order);
  uint64_t place = j << kMorselShift;
  BoundedString word;
  while (ReadWord(in, word)) CountLocally(e.Parts, *w.Local, word, place++, main);
  if (in.Failed) {
    e.Failed = true;
  } else if ((in.PieceLeft != 0 || in.Pos != in.Len) && to != e.Size) {
    e.EndedEarly = true;  // a byte 26 ended the text before the morsels behind
  }
  if (e.Failed || e.EndedEarly || e.Parts.OutOfMemory) e.Stop = true;
}

// The code one thread decides for the text read from from, a place where a
// text may be cut before its first byte from 80 hex up.
TextCode DecideAsOneThread(Engine& e, TextInput& in, uint64_t from) {
  OpenTextPiece(in, e.Fd, from, e.Size - from, TextCode::Undecided, false);
  BoundedString word;
  while (in.Code == TextCode::Undecided && ReadWord(in, word)) {
  }
  return in.Code;
}

// Where the first byte from 80 hex up lies from from on, or to.
uint64_t CodeDecidedAt(Engine& e, uint8_t* block, size_t room, uint64_t from, uint64_t to) {
  while (from < to) {
    size_t want = to - from < room ? static_cast<size_t>(to - from) : room;
    ssize_t got = pread(e.Fd, block, want, static_cast<off_t>(from));
    if (got <= 0) return to;
    size_t at = WhereCodeIsDecided(block, static_cast<size_t>(got));
    if (at < static_cast<size_t>(got)) return from + at;
    from += static_cast<uint64_t>(got);
  }
  return to;
}

// Whether the morsels read the text as one thread reads it.
bool ReadAsOneThread(const Engine& e) { return !e.Failed && !e.EndedEarly && !e.Parts.OutOfMemory; }

bool Smaller(const SortJob& a, const SortJob& b) { return a.Count < b.Count; }

// The ranges of one first character to sort, from the words' places.
void PlanRanges(Engine& e) {
  e.SortCount = 0;
  size_t at = 0;
  for (size_t c = 0; c < kFirstChars; ++c) {
    size_t n = 0;
    for (size_t k = 0; k < kPartitions; ++k) n += e.Parts.Parts[k].FirstChars[c];
    if (n > 1) e.Sorts[e.SortCount++] = SortJob{at, n, 1};
    at += n;
  }
  std::make_heap(e.Sorts, e.Sorts + e.SortCount, Smaller);
  e.Splitting = 0;
  e.SplitsLeft = kMostSplits;
}

// The largest range left, once none is being split that may give a larger
// one; false when every range is taken. Whether to split it or sort it.
bool TakeRange(Worker& w, SortJob& job, bool& split) {
  Engine& e = *w.All;
  std::unique_lock<std::mutex> lock(e.SortLock);
  while (e.SortCount == 0 && e.Splitting > 0) Await(w, e.SortWake, lock);
  if (e.SortCount == 0) return false;
  std::pop_heap(e.Sorts, e.Sorts + e.SortCount, Smaller);
  job = e.Sorts[--e.SortCount];
  split = job.Count > e.Words / (2 * e.Count) && job.Shared < kKeyChars && e.SplitsLeft > 0;
  if (split) {
    --e.SplitsLeft;
    ++e.Splitting;
  }
  return true;
}

void PutParts(Engine& e, const SortJob& job, const size_t* counts) {
  {
    std::lock_guard<std::mutex> lock(e.SortLock);
    size_t at = job.From;
    for (size_t b = 0; b < 256; ++b) {
      if (counts[b] > 1) {
        e.Sorts[e.SortCount++] = SortJob{at, counts[b], job.Shared + 1};
        std::push_heap(e.Sorts, e.Sorts + e.SortCount, Smaller);
      }
      at += counts[b];
    }
    --e.Splitting;
  }
  e.SortWake.notify_all();
}

void SortRanges(Worker& w) {
  Engine& e = *w.All;
  SortJob job;
  bool split;
  while (TakeRange(w, job, split)) {
    if (split) {
      size_t counts[256];
      SplitItems(e.Items + job.From, job.Count, job.Shared, counts);
      PutParts(e, job, counts);
    } else {
      SortItems(e.Items + job.From, job.Count, job.Shared, !IsMain(w));
    }
  }
}

// The steps of settling, between meetings: the partitions' words made sort
// items, placed by first character, sorted, and each thread's share linked.
void Settle(Worker& w) {
  Engine& e = *w.All;
  bool main = IsMain(w);
  if (!main && e.HoldSettling != nullptr) {
    while (*e.HoldSettling) usleep(1000);
  }
  for (size_t k; (k = e.NextPartition.fetch_add(1)) < kPartitions;) {
    CompactPartition(e.Parts.Parts[k]);
    if (main) CheckBreak();
  }
  Meet(w);
  if (main) {
    e.Items = PlanPlaces(e.Parts, e.Words);
    PlanRanges(e);
    e.NextPartition = 0;
  }
  Meet(w);
  if (e.Items == nullptr) return;
  for (size_t k; (k = e.NextPartition.fetch_add(1)) < kPartitions;) {
    PlacePartition(e.Parts, k, e.Items);
    if (main) CheckBreak();
  }
  Meet(w);
  SortRanges(w);
  Meet(w);
  LinkBlock(e.Items, e.Words * w.Number / e.Count, e.Words * (w.Number + 1) / e.Count, w.Share, !main);
}

void Work(Worker& w) {
  Engine& e = *w.All;
  bool main = IsMain(w);
  BeginLocal(*w.Local, w.Number, e.Count);
  uint64_t last = 0;
  while (!e.Stop) {
    uint64_t k = e.NextMorsel.fetch_add(1);
    if (k >= e.Morsels) break;
    uint64_t j = e.Backwards ? e.Morsels - 1 - k : k;
    // A cached word keeps the place it came in at, the earliest while the
    // thread's morsels follow the text; one that goes back starts afresh.
    if (j < last) FlushLocal(e.Parts, *w.Local, main);
    last = j;
    CountMorsel(w, j);
  }
  if (!e.Stop) FlushLocal(e.Parts, *w.Local, main);
  Meet(w);
  if (main) {
    e.Abandoned = !ReadAsOneThread(e);
    Reach(EnginePhase::Settling);
  }
  Meet(w);
  if (!e.Abandoned) Settle(w);
}

void* WorkInThread(void* arg) {
  Worker& w = *static_cast<Worker*>(arg);
  w.All->Go.acquire();
  Work(w);
  w.All->Done.release();
  return nullptr;
}

// The byte order of a UTF-16 text, given, or shown by its first bytes as
// one thread decides at its start; None for a text read byte by byte.
UnitOrder OrderOf(const TextInput& in, int fd, uint64_t size) {
  uint8_t first[kCodeChoiceBytes];
  size_t want = size < sizeof first ? static_cast<size_t>(size) : sizeof first;
  ssize_t got = pread(fd, first, want, 0);
  size_t n = got > 0 ? static_cast<size_t>(got) : 0;
  switch (in.Units.Order) {
    case UnitOrder::Little:
    case UnitOrder::Big: return in.Units.Order;
    case UnitOrder::ByMark: return n >= 2 && first[0] == 0xff && first[1] == 0xfe ? UnitOrder::Little : UnitOrder::Big;
    case UnitOrder::None: break;
  }
  return in.Code == TextCode::Undecided ? TextUnitOrder(first, n) : UnitOrder::None;
}

void FreeWorkers(Engine& e, size_t made) {
  for (size_t k = 0; k < made; ++k) {
    std::free(e.Workers[k]->Input);
    GivePages(e.Workers[k]->Local, sizeof(LocalCounts));
    std::free(e.Workers[k]->Share.Places);
    std::free(e.Workers[k]);
  }
}

// Room for each thread's input, cache and batch, without failing: as many
// threads as it is there for.
size_t MakeWorkers(Engine& e, size_t threads) {
  size_t made = 0;
  for (; made < threads; ++made) {
    auto* w = static_cast<Worker*>(std::malloc(sizeof(Worker)));
    auto* input = static_cast<TextInput*>(std::malloc(sizeof(TextInput)));
    // Its own pages, given back whole once the threads are done.
    auto* local = static_cast<LocalCounts*>(TakePages(sizeof(LocalCounts), false));
    if (w == nullptr || input == nullptr || local == nullptr) {
      std::free(w);
      std::free(input);
      GivePages(local, sizeof(LocalCounts));
      break;
    }
    w->Number = made;
    w->All = &e;
    w->Input = input;
    w->Local = local;
    local->Pool = NodePool{};
    w->Share = LinkedBlock{};
    e.Workers[made] = w;
  }
  return made;
}

// glibc has no way to unset M_ARENA_MAX: its own limit, eight arenas a
// core, is set back instead.
void RestoreArenas() { mallopt(M_ARENA_MAX, static_cast<int>(8 * sysconf(_SC_NPROCESSORS_ONLN))); }

}  // namespace

void SetEngineSettings(const EngineSettings& settings) { gSettings = settings; }

bool CountInThreads(WordTree& tree, TextInput& in) {
  uint64_t size = KnownLength(in);
  size_t threads = gSettings.Threads != 0 ? gSettings.Threads : Cores();
  if (threads > kMostThreads) threads = kMostThreads;
  if (!in.Open || in.Piece || in.FromTerminal || in.Pos != in.Len || size < gSettings.LeastBytes || threads < 2 ||
      size == 0 || lseek(in.Fd, 0, SEEK_CUR) != 0) {
    return false;
  }
  Engine& e = gEngine;
  e.Fd = in.Fd;
  e.Size = size;
  e.Order = OrderOf(in, in.Fd, size);
  // Given, or decided before the threads begin where it can be.
  TextCode code = e.Order != UnitOrder::None ? TextCode::Utf8 : in.Code;
  e.MorselBytes = gSettings.MorselBytes;
  while (size / e.MorselBytes >= kMostMorsels) e.MorselBytes *= 2;
  e.Morsels = (size + e.MorselBytes - 1) / e.MorselBytes;
  if (threads > e.Morsels) threads = static_cast<size_t>(e.Morsels);
  e.Backwards = gSettings.Backwards;
  e.HoldSettling = gSettings.HoldSettling;
  // One arena while the threads count: their memory is taken where one
  // thread's is, so that a limit on the address space that one thread
  // fits, threads fit too (an arena of their own reserves 64 MiB each).
  mallopt(M_ARENA_MAX, 1);
  size_t made = MakeWorkers(e, threads);
  e.HighAt = static_cast<std::atomic<uint64_t>*>(std::malloc(e.Morsels * sizeof(std::atomic<uint64_t>)));
  if (made < 2 || e.HighAt == nullptr) {
    FreeWorkers(e, made);
    RestoreArenas();
    std::free(e.HighAt);
    return false;
  }
  for (uint64_t j = 0; j < e.Morsels; ++j) new (&e.HighAt[j]) std::atomic<uint64_t>(kUnscanned);
  // What the dialogue wrote so far shows while the text is counted.
  FlushScreen();
  Reach(EnginePhase::Counting);
  // A text whose first byte from 80 hex up comes soon has its code decided
  // there, once, so that no morsel decides one for itself.
  if (code == TextCode::Undecided) {
    TextInput& first = *e.Workers[0]->Input;
    size_t look = size < kFirstLook ? static_cast<size_t>(size) : kFirstLook;
    if (CodeDecidedAt(e, first.Buffer, sizeof first.Buffer, 0, look) < look) code = DecideAsOneThread(e, first, 0);
  }
  e.Decided = code;
  BeginPartitions(e.Parts);
  e.NextMorsel = 0;
  e.Stop = e.Failed = e.EndedEarly = false;
  e.Abandoned = false;
  e.Met = 0;
  e.Meetings = 0;
  e.NextPartition = 0;
  e.Items = nullptr;
  e.Words = 0;
  size_t started = 1;
  while (started < made && StartQuietThread(WorkInThread, e.Workers[started], kQuietThreadStack)) ++started;
  e.Count = started;
  for (size_t k = 1; k < started; ++k) e.Go.release();
  Work(*e.Workers[0]);
  for (size_t running = started - 1; running > 0;) {
    if (e.Done.try_acquire_for(kBreakCheck)) --running;
    CheckBreak();
  }
  bool counted = !e.Abandoned && e.Items != nullptr;
  if (counted) {
    LinkedBlock shares[kMostThreads];
    for (size_t k = 0; k < started; ++k) {
      shares[k] = e.Workers[k]->Share;
      e.Workers[k]->Share = LinkedBlock{};
    }
    JoinBlocks(tree, e.Items, e.Words, shares, started);
  } else {
    std::free(e.Items);
  }
  for (size_t k = 0; k < made; ++k) HandNodesTo(counted ? &tree : nullptr, *e.Workers[k]->Local);
  ReleasePartitions(e.Parts);
  FreeWorkers(e, made);
  RestoreArenas();
  std::free(e.HighAt);
  Reach(EnginePhase::Done);
  if (!counted) {
    // Counted again by one thread, from the start, in the code given: the
    // threads read inputs of their own, in is as it was opened.
    ReleaseTree(tree);
    InitTree(tree);
    ResumeTextAt(in, 0);
    return false;
  }
  ResumeTextAt(in, size);
  return true;
}

void CountWords(WordTree& tree, TextInput& in, Entry& entry) {
  if (CountInThreads(tree, in)) return;
  while (ReadWord(in, entry.Word)) InsertEntry(tree, entry);
}
