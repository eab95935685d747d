// Long screen output, which a thread of its own writes while the next buffer
// is filled: the bytes in order whatever the terminal's pace, and a failed
// write reported where its bytes were written; word lines put whole as
// their pieces are written; and failures in several threads at once, which
// make one report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/run_errors.h"

namespace {

constexpr size_t kScreenBuffer = 64 * 1024;

class ScreenWriterTest : public ::testing::Test {};

// Lines of every length up to a few buffers, each telling its number.
std::string Listing(int lines) {
  std::string all;
  for (int i = 0; i < lines; ++i) {
    all += std::to_string(i) + " " + std::string(static_cast<size_t>(i * 7919 % 3000), 'a' + i % 26) + "\r\n";
  }
  return all;
}

// A pipe as the console's terminal, its reader a thread that takes a little
// at a time, so that the writer waits on it while the program fills the
// other buffer.
struct SlowTerminal {
  int Fds[2];
  std::string Got;
  std::thread Reader;
};

void StartSlowTerminal(SlowTerminal& t) {
  ASSERT_EQ(pipe(t.Fds), 0);
  t.Reader = std::thread([&t] {
    char piece[509];
    for (ssize_t n; (n = read(t.Fds[0], piece, sizeof piece)) > 0;) t.Got.append(piece, static_cast<size_t>(n));
  });
  BindConsole(t.Fds[1]);
}

// The screen flushed and the pipe read to its end: what the terminal got.
const std::string& EndSlowTerminal(SlowTerminal& t) {
  FlushScreen();
  close(t.Fds[1]);
  t.Reader.join();
  close(t.Fds[0]);
  return t.Got;
}

TEST_F(ScreenWriterTest, SlowTerminalGetsEveryByteInOrder) {
  SlowTerminal terminal;
  ASSERT_NO_FATAL_FAILURE(StartSlowTerminal(terminal));
  std::string expected = Listing(4000);
  for (size_t at = 0; at < expected.size();) {
    size_t part = std::min<size_t>(1 + at % 97, expected.size() - at);
    WriteText(std::string_view(expected).substr(at, part));
    at += part;
  }
  WriteBlanks(kScreenBuffer * 3);
  expected += std::string(kScreenBuffer * 3, ' ');
  const std::string& got = EndSlowTerminal(terminal);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the bytes differ";
}

// Words of every length, the bytes behind each word's length not its own,
// put whole where the buffer has room and in pieces where it has not: the
// lines are those of WriteString and EndLine, and nothing else.
TEST_F(ScreenWriterTest, WordLinesAreTheirPieces) {
  SlowTerminal terminal;
  ASSERT_NO_FATAL_FAILURE(StartSlowTerminal(terminal));
  std::string expected;
  BoundedString word;
  for (int i = 0; i < 6000; ++i) {
    size_t length = static_cast<size_t>(i * 7919 % 256);
    std::memset(word.Chars, '#', sizeof word.Chars);
    for (size_t k = 0; k < length; ++k) word.Chars[k] = static_cast<char>('A' + (i + k) % 26);
    word.Length = static_cast<uint8_t>(length);
    WriteWordLine(word);
    expected.append(word.Chars, length);
    expected += "\r\n";
  }
  const std::string& got = EndSlowTerminal(terminal);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the bytes differ";
}

const Where kFills{"tree/listing.cpp", 0x101};
const Where kOverflows{"tree/listing.cpp", 0x202};
const Where kGoesOn{"tree/listing.cpp", 0x303};

// The report goes to standard output, here the death test's standard error.
void WriteToFullDevice() {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) _exit(100);
  BindConsole(full);
  WriteText(std::string(kScreenBuffer - 1, 'a'), kFills);
  WriteText("bb", kOverflows);  // the first full buffer, sent here
  WriteText(std::string(kScreenBuffer * 4, 'c'), kGoesOn);
  FlushScreen();
  _exit(0);
}

// The write of the first full buffer fails; the report names the call that
// filled it, as when that call wrote it itself, and nothing follows it.
TEST_F(ScreenWriterTest, FailedWriteIsReportedWhereItsBufferFilled) {
  // A child forked from this process would lack the writer thread that
  // another test here may have started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteToFullDevice(), ::testing::ExitedWithCode(160), "^Runtime error 160 at 0003:0202\\.\r\n$");
}

// Threads that fail at the same moment, as counting threads and the main
// thread may: one report, whichever comes first, and its number the exit
// code.
void FailInFourThreadsAtOnce() {
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) _exit(100);
  BindConsole(open("/dev/null", O_WRONLY));
  std::atomic<int> ready{0};
  auto fail = [&](RunErrorNumber number) {
    ready.fetch_add(1);
    while (ready.load() < 4) {
    }
    RunError(number, kGoesOn);
  };
  std::thread a(fail, kHeapExhausted), b(fail, kHeapExhausted), c(fail, kHeapExhausted);
  fail(kAccessDenied);
}

TEST_F(ScreenWriterTest, FailuresInSeveralThreadsMakeOneReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto oneOfThem = [](int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 203 || WEXITSTATUS(status) == 5);
  };
  for (int round = 0; round < 40; ++round) {
    EXPECT_EXIT(FailInFourThreadsAtOnce(), oneOfThem, "^Runtime error (203|005) at 0003:0303\\.\r\n$");
  }
}

}  // namespace
