// The key services on a pseudo-terminal of the test's own: what WaitForKey
// gives for the keys a terminal sends, and the key queue when it is full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/terminal.h"  // internal: its own mode given back

namespace {

class ConsoleKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    BindConsole(slave_);
  }
  void TearDown() override {
    LeaveRaw();
    close(slave_);
    close(master_);
  }

  // Typed on the terminal; returns once all of it waits to be read.
  void Type(const std::string& keys) {
    int before = Pending();
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    for (int i = 0; i < 1000 && Pending() < before + static_cast<int>(keys.size()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(Pending(), before + static_cast<int>(keys.size())) << "the terminal did not take the keys";
  }

  int Pending() {
    int n = 0;
    EXPECT_EQ(ioctl(slave_, FIONREAD, &n), 0);
    return n;
  }

  // What the program has sent to the terminal so far.
  std::string Shown() {
    std::string out;
    char buffer[256];
    struct pollfd p = {master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  int master_ = -1;
  int slave_ = -1;
};

// The PC scan codes as numbers, whatever the decoder calls them.
TEST_F(ConsoleKeysTest, ScanCodesAtWaitForKey) {
  const struct {
    const char* Name;
    const char* Bytes;
    int Scan;
  } keys[] = {
      {"Up", "\x1b[A", 72},        {"Left", "\x1b[D", 75},     {"Right", "\x1b[C", 77}, {"Down", "\x1b[B", 80},
      {"Home", "\x1b[H", 71},      {"End", "\x1b[F", 79},      {"PgUp", "\x1b[5~", 73}, {"PgDn", "\x1b[6~", 81},
      {"Ins", "\x1b[2~", 82},      {"Del", "\x1b[3~", 83},     {"F1", "\x1bOP", 59},    {"F2", "\x1bOQ", 60},
      {"F3", "\x1bOR", 61},        {"F4", "\x1bOS", 62},       {"F5", "\x1b[15~", 63},  {"F6", "\x1b[17~", 64},
      {"F7", "\x1b[18~", 65},      {"F8", "\x1b[19~", 66},     {"F9", "\x1b[20~", 67},  {"F10", "\x1b[21~", 68},
      {"F11", "\x1b[23~", 133},    {"F12", "\x1b[24~", 134},   {"AppUp", "\x1bOA", 72}, {"HomeTilde", "\x1b[1~", 71},
      {"EndTilde", "\x1b[4~", 79}, {"LinuxF1", "\x1b[[A", 59},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.Name);
    Type(k.Bytes);
    EXPECT_EQ(WaitForKey(), 0);
    EXPECT_EQ(WaitForKey(), k.Scan);
  }
  // Characters give their code, with no echo.
  Type("a\r\x1b");
  EXPECT_EQ(WaitForKey(), 'a');
  EXPECT_EQ(WaitForKey(), '\r');
  EXPECT_EQ(WaitForKey(), 0x1b);  // a lone Esc, after its wait
  EXPECT_EQ(Shown(), "");
}

// The bytes of a character that come apart wait for the rest, however
// long after the wait that tells a lone Esc it comes: one key. A byte that
// cannot continue it leaves the bytes so far a key of their own.
TEST_F(ConsoleKeysTest, CharacterCutAcrossReadsWaitsForItsRest) {
  Type("\xe2\x82");
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(write(master_,
                    "\xac"
                    "z",
                    2),
              2);
  });
  EXPECT_EQ(WaitForKey(), 0xe2);
  EXPECT_EQ(WaitForKey(), 'z');
  late.join();
  Type(
      "\xe2\x82"
      "a");
  EXPECT_EQ(WaitForKey(), 0xe2);
  EXPECT_EQ(WaitForKey(), 0x82);
  EXPECT_EQ(WaitForKey(), 'a');
  EXPECT_EQ(Shown(), "");
}

// A full queue keeps its keys; those beyond it are dropped with the bell,
// and keys typed once there is room again are kept.
TEST_F(ConsoleKeysTest, KeysBeyondAFullQueueAreDroppedWithTheBell) {
  const int queue = 4096;
  // The terminal holds one key less than the queue.
  Type(std::string(queue - 1, 'a'));
  EXPECT_EQ(WaitForKey(), 'a');
  Type("aa");
  EXPECT_EQ(WaitForKey(), 'a');  // the queue full
  EXPECT_EQ(Shown(), "");
  Type("bb");
  EXPECT_EQ(WaitForKey(), 'a');  // room for one b
  EXPECT_EQ(Shown(), "\a");
  Type("z");
  int as = 3;
  int key;
  while ((key = WaitForKey()) == 'a') ++as;
  EXPECT_EQ(as, queue + 1);
  EXPECT_EQ(key, 'b');
  EXPECT_EQ(WaitForKey(), 'z');
  EXPECT_EQ(Shown(), "");
}

}  // namespace
