// Each thread reads chunk after chunk of the text, taking the next one
// free, and puts each word with its place into a batch for the word's
// owner, the common words once their count in its cache ends (tree/owners.h);
// a full batch goes to its owner's inbox. Between batches, and
// whenever it waits, a thread counts the batches in its own inbox and
// gives them back to their readers. A reader has a few more batches than
// there are owners, so that it always has one to fill once the others are
// counted. Once every batch is counted, the owners settle the tree
// together, meeting between the steps. Only the main thread touches the
// console: it reads its chunks as the one-thread way reads, and looks for
// Ctrl-Break while it waits.
#include "programs/wordcount/chunks.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <semaphore>

#include "console/console.h"
#include "console/threads.h"
#include "scanner/scanner.h"
#include "tree/owners.h"

namespace {

constexpr size_t kMostThreads = 16;
// The texts counted in threads are shorter than 64 GiB: fewer chunks than
// a slot's count keeps room for (2^24).
constexpr uint64_t kChunkBytes = uint64_t{1} << 20;
// A reader's batches beyond one for each owner, so that it seldom waits
// for one to come back.
constexpr size_t kSpareBatches = 10;
constexpr size_t kThreadStack = 256 * 1024;
constexpr int kOwnBlockBytes = 256 * 1024;
constexpr auto kBreakCheck = std::chrono::milliseconds(20);
// A range of more words than half an owner's share is split by the next
// character before it is sorted, so that the owners sort ranges of like
// size; at most this many ranges are split in all.
constexpr size_t kMostSplits = 64;
constexpr unsigned kKeyChars = 16;

// A range of words to sort, which share their first Shared characters.
struct SortJob {
  size_t From;
  size_t Count;
  unsigned Shared;
};

struct Mailbox {
  std::mutex Lock;
  std::condition_variable Wake;
  WordBatch* First;  // the inbox, oldest first
  WordBatch* Last;
  WordBatch* Free;  // this reader's empty batches
};

struct Shared;

struct Worker {
  size_t Number;
  Shared* All;
  TextInput* Input;
  WordTree Own;
  WordBatch* Filling[kMostThreads];
  WordCache Cache;
  Mailbox Mail;
  // Its words by their first character, and where those go among all.
  size_t FirstChars[kFirstChars];
  size_t Next[kFirstChars];
  uint8_t Window[kCutWindow];
};

struct Shared {
  int Fd;
  uint64_t From;
  uint64_t End;
  uint64_t Chunks;
  TextCode Code;
  WordTree* Tree;
  size_t Count;
  Worker* Workers[kMostThreads];
  // Each chunk's bounds and the code it decided, set by its reader.
  uint64_t* ChunkFrom;
  uint64_t* ChunkTo;
  TextCode* ChunkCode;
  std::atomic<uint64_t> NextChunk;
  std::atomic<size_t> Reading;
  std::atomic<size_t> Beginning;
  std::atomic<bool> Failed;
  // The owners meet between the steps of settling.
  std::mutex MeetLock;
  std::condition_variable MeetWake;
  size_t Met;
  uint64_t Meetings;
  SortItem* Items;
  size_t Words;
  // The ranges to sort, a heap of the largest first, taken by any owner,
  // and how many are being split.
  std::mutex SortLock;
  std::condition_variable SortWake;
  SortJob* Sorts;
  size_t SortCount;
  size_t Splitting;
  size_t SplitsLeft;
  LinkedBlock Shares[kMostThreads];
  std::counting_semaphore<kMostThreads> Go{0};
  std::counting_semaphore<kMostThreads> Done{0};
};

bool IsMain(const Worker& w) { return w.Number == 0; }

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

void WaitForMail(Worker& w, std::unique_lock<std::mutex>& lock) { Await(w, w.Mail.Wake, lock); }

void GiveBack(Shared& s, WordBatch* batch) {
  Mailbox& mail = s.Workers[batch->Sender]->Mail;
  {
    std::lock_guard<std::mutex> lock(mail.Lock);
    batch->Next = mail.Free;
    mail.Free = batch;
  }
  mail.Wake.notify_one();
}

// Counts the batches of the list and gives each back.
void CountList(Worker& w, WordBatch* batch) {
  while (batch != nullptr) {
    WordBatch* next = batch->Next;
    CountBatch(w.Own, *batch);
    if (batch->Sender == w.Number) {
      std::lock_guard<std::mutex> lock(w.Mail.Lock);
      batch->Next = w.Mail.Free;
      w.Mail.Free = batch;
    } else {
      GiveBack(*w.All, batch);
    }
    batch = next;
  }
}

WordBatch* TakeInbox(Mailbox& mail) {
  WordBatch* list = mail.First;
  mail.First = mail.Last = nullptr;
  return list;
}

// Counts what the inbox holds, the lock given up meanwhile, until it is
// empty; false when it was empty already.
bool CountInbox(Worker& w, std::unique_lock<std::mutex>& lock) {
  if (w.Mail.First == nullptr) return false;
  while (w.Mail.First != nullptr) {
    WordBatch* list = TakeInbox(w.Mail);
    lock.unlock();
    CountList(w, list);
    lock.lock();
  }
  return true;
}

// An empty batch of the reader's own, once its inbox is counted.
WordBatch* TakeBatch(Worker& w) {
  std::unique_lock<std::mutex> lock(w.Mail.Lock);
  for (;;) {
    if (CountInbox(w, lock)) continue;
    if (w.Mail.Free != nullptr) {
      WordBatch* batch = w.Mail.Free;
      w.Mail.Free = batch->Next;
      batch->Count = batch->LongBytes = 0;
      return batch;
    }
    WaitForMail(w, lock);
  }
}

// The full batch to its owner; the reader's own it counts at once.
void Send(Worker& w, size_t owner) {
  WordBatch* batch = w.Filling[owner];
  batch->Next = nullptr;
  if (owner == w.Number) {
    CountList(w, batch);
    return;
  }
  Mailbox& mail = w.All->Workers[owner]->Mail;
  {
    std::lock_guard<std::mutex> lock(mail.Lock);
    if (mail.Last != nullptr) {
      mail.Last->Next = batch;
    } else {
      mail.First = batch;
    }
    mail.Last = batch;
  }
  mail.Wake.notify_one();
}

// Where chunk j begins: at a cut near its share's start, or nowhere (0)
// when no byte to cut after lies there.
uint64_t ChunkStart(Worker& w, uint64_t j) {
  const Shared& s = *w.All;
  if (j == 0) return s.From;
  uint64_t at = s.From + j * kChunkBytes;
  uint64_t cut = CutAfterSeparator(s.Fd, at, s.End, w.Window);
  return cut < s.End ? cut : 0;
}

bool ReadWhole(const TextInput& in) { return !in.Failed && in.PartLeft == 0 && in.Pos == in.Len; }

void ReadChunk(Worker& w, uint64_t j) {
  Shared& s = *w.All;
  uint64_t from = ChunkStart(w, j);
  s.ChunkFrom[j] = s.ChunkTo[j] = from;
  s.ChunkCode[j] = TextCode::Undecided;
  if (j != 0 && from == 0) return;
  uint64_t to = s.End;
  for (uint64_t k = j + 1; k < s.Chunks; ++k) {
    uint64_t next = ChunkStart(w, k);
    if (next != 0) {
      to = next;
      break;
    }
  }
  s.ChunkTo[j] = to;
  TextInput& in = *w.Input;
  OpenTextPart(in, s.Fd, from, to - from, s.Code, !IsMain(w));
  uint64_t place = (j + 1) << kChunkShift;
  Entry entry;
  while (ReadWord(in, entry.Word)) {
    size_t owner = CacheWord(w.Cache, w.Filling, s.Count, entry, place++);
    if (owner != s.Count) {
      Send(w, owner);
      w.Filling[owner] = TakeBatch(w);
    }
  }
  s.ChunkCode[j] = in.Code;
  if (!ReadWhole(in)) s.Failed = true;
}

void WakeAll(Shared& s) {
  for (size_t k = 0; k < s.Count; ++k) {
    Mailbox& mail = s.Workers[k]->Mail;
    { std::lock_guard<std::mutex> lock(mail.Lock); }
    mail.Wake.notify_all();
  }
}

void Work(Worker& w) {
  Shared& s = *w.All;
  BeginOwner(*s.Tree, w.Own, w.Number, s.Count, !IsMain(w));
  if (s.Beginning.fetch_sub(1) == 1) ForgetIndex(*s.Tree);
  for (size_t k = 0; k < s.Count; ++k) w.Filling[k] = TakeBatch(w);
  BeginCache(w.Cache);
  for (;;) {
    uint64_t j = s.NextChunk.fetch_add(1);
    if (j >= s.Chunks || s.Failed) break;
    ReadChunk(w, j);
  }
  // The words in the cache, the batches still filling, then every batch
  // still coming.
  for (size_t owner; (owner = EmptyCache(w.Cache, w.Filling, s.Count)) != s.Count;) {
    Send(w, owner);
    w.Filling[owner] = TakeBatch(w);
  }
  for (size_t k = 0; k < s.Count; ++k) {
    if (w.Filling[k]->Count > 0) {
      Send(w, k);
    } else {
      std::lock_guard<std::mutex> lock(w.Mail.Lock);
      w.Filling[k]->Next = w.Mail.Free;
      w.Mail.Free = w.Filling[k];
    }
  }
  if (s.Reading.fetch_sub(1) == 1) WakeAll(s);
  std::unique_lock<std::mutex> lock(w.Mail.Lock);
  for (;;) {
    if (CountInbox(w, lock)) continue;
    if (s.Reading == 0) break;
    WaitForMail(w, lock);
  }
}

// Waits until every owner has come; the main thread looks for Ctrl-Break
// meanwhile.
void Meet(Worker& w) {
  Shared& s = *w.All;
  std::unique_lock<std::mutex> lock(s.MeetLock);
  uint64_t meeting = s.Meetings;
  if (++s.Met == s.Count) {
    s.Met = 0;
    ++s.Meetings;
    s.MeetWake.notify_all();
    return;
  }
  while (s.Meetings == meeting) Await(w, s.MeetWake, lock);
}

bool Smaller(const SortJob& a, const SortJob& b) { return a.Count < b.Count; }

// The room for every word, and where each character's words and each
// owner's share of them go; each character's words are a range to sort.
void PlanRanges(Shared& s) {
  size_t at = 0;
  s.SortCount = 0;
  for (size_t c = 0; c < kFirstChars; ++c) {
    size_t from = at;
    for (size_t k = 0; k < s.Count; ++k) {
      s.Workers[k]->Next[c] = at;
      at += s.Workers[k]->FirstChars[c];
    }
    if (at - from > 1) s.Sorts[s.SortCount++] = SortJob{from, at - from, 1};
  }
  std::make_heap(s.Sorts, s.Sorts + s.SortCount, Smaller);
  s.Words = at;
  s.Items = TakeSortRoom(at);
  s.Splitting = 0;
  s.SplitsLeft = kMostSplits;
}

// The largest range left, once none is being split that may give a larger
// one; false when every range is taken. Whether to split it or sort it.
bool TakeRange(Worker& w, SortJob& job, bool& split) {
  Shared& s = *w.All;
  std::unique_lock<std::mutex> lock(s.SortLock);
  while (s.SortCount == 0 && s.Splitting > 0) Await(w, s.SortWake, lock);
  if (s.SortCount == 0) return false;
  std::pop_heap(s.Sorts, s.Sorts + s.SortCount, Smaller);
  job = s.Sorts[--s.SortCount];
  split = job.Count > s.Words / (2 * s.Count) && job.Shared < kKeyChars && s.SplitsLeft > 0;
  if (split) {
    --s.SplitsLeft;
    ++s.Splitting;
  }
  return true;
}

// The parts of a split range are ranges to sort.
void PutParts(Shared& s, const SortJob& job, const size_t* counts) {
  {
    std::lock_guard<std::mutex> lock(s.SortLock);
    size_t at = job.From;
    for (size_t b = 0; b < 256; ++b) {
      if (counts[b] > 1) {
        s.Sorts[s.SortCount++] = SortJob{at, counts[b], job.Shared + 1};
        std::push_heap(s.Sorts, s.Sorts + s.SortCount, Smaller);
      }
      at += counts[b];
    }
    --s.Splitting;
  }
  s.SortWake.notify_all();
}

// The owners' words put in their places, then each range split or sorted
// by whoever takes it next, the largest first, and each owner's share of
// the sorted words linked.
void Settle(Worker& w) {
  Shared& s = *w.All;
  CountFirstChars(w.Own, w.FirstChars);
  Meet(w);
  if (IsMain(w)) PlanRanges(s);
  Meet(w);
  PlaceOwnWords(w.Own, s.Items, w.Next);
  Meet(w);
  SortJob job;
  bool split;
  while (TakeRange(w, job, split)) {
    if (split) {
      size_t counts[256];
      SplitSharedRange(s.Items, job.From, job.Count, job.Shared, counts);
      PutParts(s, job, counts);
    } else {
      SortSharedRange(s.Items, job.From, job.Count, job.Shared, !IsMain(w));
    }
  }
  Meet(w);
  LinkShare(s.Items, s.Words, w.Number, s.Count, s.Shares[w.Number], !IsMain(w));
}

void* WorkInThread(void* arg) {
  Worker& w = *static_cast<Worker*>(arg);
  w.All->Go.acquire();
  Work(w);
  Settle(w);
  w.All->Done.release();
  return nullptr;
}

}  // namespace

// Its text's buffer, cache and batches, and some of its stack.
size_t ChunkThreadBytes(size_t threads) {
  return kTextBufferSize + sizeof(WordCache) + (threads + kSpareBatches) * sizeof(WordBatch) + kThreadStack / 4;
}

uint64_t CutAfterSeparator(int fd, uint64_t at, uint64_t end, uint8_t* window) {
  size_t want = end - at < kCutWindow ? static_cast<size_t>(end - at) : kCutWindow;
  ssize_t got = pread(fd, window, want, static_cast<off_t>(at));
  for (ssize_t i = 0; i + 1 < got; ++i) {
    uint8_t c = window[i];
    bool inWord = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (c < 0x80 && c != 26 && !inWord && window[i + 1] != 26) return at + static_cast<uint64_t>(i) + 1;
  }
  return 0;
}

ChunksRead CountInChunks(WordTree& tree, int fd, uint64_t from, uint64_t end, TextCode code, size_t threads) {
  // The owners' indexes grow apart, in threads: their old slots go back
  // to the system at once, not into each thread's heap, where they would
  // stay beside the new.
  mallopt(M_MMAP_THRESHOLD, kOwnBlockBytes);
  Shared s;
  s.Fd = fd;
  s.From = from;
  s.End = end;
  s.Chunks = (end - from + kChunkBytes - 1) / kChunkBytes;
  s.Code = code;
  s.Tree = &tree;
  s.ChunkFrom = static_cast<uint64_t*>(AllocateBlock(s.Chunks * sizeof(uint64_t)));
  s.ChunkTo = static_cast<uint64_t*>(AllocateBlock(s.Chunks * sizeof(uint64_t)));
  s.ChunkCode = static_cast<TextCode*>(AllocateBlock(s.Chunks * sizeof(TextCode)));
  s.Sorts = static_cast<SortJob*>(AllocateBlock((kFirstChars + kMostSplits * 255) * sizeof(SortJob)));
  s.NextChunk = 0;
  s.Failed = false;
  s.Met = 0;
  s.Meetings = 0;
  if (threads > kMostThreads) threads = kMostThreads;
  size_t batches = threads + kSpareBatches;
  for (size_t k = 0; k < threads; ++k) {
    Worker* w = new (AllocateBlock(sizeof(Worker))) Worker{};
    w->Number = k;
    w->All = &s;
    w->Input = static_cast<TextInput*>(AllocateBlock(sizeof(TextInput)));
    for (size_t b = 0; b < batches; ++b) {
      WordBatch* batch = static_cast<WordBatch*>(AllocateBlock(sizeof(WordBatch)));
      batch->Sender = k;
      batch->Next = w->Mail.Free;
      w->Mail.Free = batch;
    }
    s.Workers[k] = w;
  }
  // Those that get no thread are no owners: the threads wait until the
  // owners are known.
  size_t started = 1;
  while (started < threads && StartQuietThread(WorkInThread, s.Workers[started], kThreadStack)) ++started;
  s.Count = started;
  s.Reading = started;
  s.Beginning = started;
  for (size_t k = 1; k < started; ++k) s.Go.release();
  Work(*s.Workers[0]);
  Settle(*s.Workers[0]);
  for (size_t running = started - 1; running > 0;) {
    if (s.Done.try_acquire_for(kBreakCheck)) --running;
    CheckBreak();
  }

  ChunksRead read{!s.Failed, code, 0, 0, true};
  for (uint64_t j = 0; j < s.Chunks && read.Whole && code == TextCode::Undecided; ++j) {
    if (s.ChunkCode[j] == TextCode::Undecided) continue;
    if (read.Code == TextCode::Undecided) {
      read.Code = s.ChunkCode[j];
      read.DecidedFrom = s.ChunkFrom[j];
      read.DecidedTo = s.ChunkTo[j];
    } else if (s.ChunkCode[j] != read.Code) {
      read.Agreed = false;
    }
  }
  WordTree owners[kMostThreads];
  for (size_t k = 0; k < started; ++k) owners[k] = s.Workers[k]->Own;
  SettleOwners(tree, owners, started, s.Items, s.Words, s.Shares);
  for (size_t k = 0; k < threads; ++k) {
    Worker* w = s.Workers[k];
    while (w->Mail.Free != nullptr) {
      WordBatch* next = w->Mail.Free->Next;
      std::free(w->Mail.Free);
      w->Mail.Free = next;
    }
    std::free(w->Input);
    w->~Worker();
    std::free(w);
  }
  std::free(s.ChunkFrom);
  std::free(s.ChunkTo);
  std::free(s.ChunkCode);
  std::free(s.Sorts);
  return read;
}
