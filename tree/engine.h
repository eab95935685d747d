// Inside the tree module: the counting of a large regular file by several
// threads, and what the tests may set of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/textfile.h"
#include "tree/tree.h"

// Below this many bytes one thread counts as fast as several.
constexpr uint64_t kLeastThreadedBytes = uint64_t{8} << 20;
// A morsel is the stretch of text a thread takes at a time.
constexpr uint64_t kMorselBytes = uint64_t{1} << 20;
constexpr size_t kMostThreads = 16;

// The phases of a threaded count, as the main thread comes to them.
enum class EnginePhase : int { None, Counting, Settling, Done };

struct EngineSettings {
  uint64_t LeastBytes = kLeastThreadedBytes;
  uint64_t MorselBytes = kMorselBytes;
  size_t Threads = 0;  // 0: as many as the cores
  // The morsels taken from the last on, so that every word comes to its
  // partition later than its earliest place.
  bool Backwards = false;
  // While it holds true, the threads but the main one wait before settling.
  std::atomic<bool>* HoldSettling = nullptr;
  // Where the main thread has come.
  std::atomic<EnginePhase>* Reached = nullptr;
};

// For the tests: what the next counts take; the settings of a run else.
void SetEngineSettings(const EngineSettings& settings);

// Counts in, a regular file just opened, into the empty tree by several
// threads and settles the tree, exactly as one thread would count it. False,
// with nothing read and the tree empty, where one thread is to count: a small
// file, a pipe or typed text, one core, or a text the threads cannot count
// as one thread does (a byte 26 that ends it early, a read that fails,
// pieces whose codes disagree, memory that runs out).
bool CountInThreads(WordTree& tree, TextInput& in);
