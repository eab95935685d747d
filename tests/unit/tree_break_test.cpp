// Ctrl-C typed while a large vocabulary is counted and settled: the tree's
// long passes look for it, on a pseudo-terminal of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/console.h"
#include "tests/unit/bound_terminal.h"
#include "tests/unit/trees.h"
#include "tree/tree.h"

namespace {

// A terminal bound to the console with Ctrl-C typed and waiting to be read.
void BindWithCtrlCTyped() {
  BoundTerminal t = BindTestTerminal();
  if (write(t.Master, "\x03", 1) != 1) _exit(3);
  int pending = 0;
  for (int i = 0; i < 1000 && pending == 0; ++i) {
    if (ioctl(t.Slave, FIONREAD, &pending) != 0) _exit(3);
    if (pending == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (pending == 0) _exit(3);
}

std::string Word(int64_t i) { return "W" + std::to_string(i * 7919 % 400000); }

// Settling 400,000 words (the index's slots, the sort, the linking) ends
// with exit code 255 rather than returning.
TEST(TreeBreakTest, CtrlCEndsTheSettling) {
  EXPECT_EXIT(
      {
        WordTree& t = NewTree();
        for (int i = 0; i < 400000; ++i) InsertWord(t, Word(i));
        BindWithCtrlCTyped();
        SettleTree(t);
        _exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

// So does the index's growth while the words are counted: with nothing but
// counting between refills of the input, it moves millions of slots.
TEST(TreeBreakTest, CtrlCEndsTheIndexGrowth) {
  EXPECT_EXIT(
      {
        WordTree& t = NewTree();
        for (int i = 0; i < 100000; ++i) InsertWord(t, Word(i));
        BindWithCtrlCTyped();
        for (int i = 100000; i < 400000; ++i) InsertWord(t, Word(i));
        _exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
