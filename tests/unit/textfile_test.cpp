// The text-file services: bytes, the end test, opening and its errors.
#include "console/textfile.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/text_bytes.h"  // internal: a text byte by byte
#include "tests/unit/scratch.h"
#include "tests/unit/trickle.h"

namespace {

// Drives a TextInput through opening, reading byte by byte, the end test and closing, on files,
// pipes and FIFOs made for the test. Some tests see the input through ReadByte and AtEnd alone;
// others look at Pos, Len and Buffer to see what LookAhead and a refill leave there. An input is
// opened before it is read, and closed before it is opened again. The error tests hand
// OpenErrorNumber an errno and a path, then let a real open fail in a child process and compare
// its exit code and report.
class TextFileTest : public ScratchTest {};

// AtEnd is true when the next byte is 26 as well as when the data are over, while ReadByte hands a
// stored 26 on and moves past it. Over these three bytes the test goes false, true, false, true.
TEST_F(TextFileTest, StoredByte26IsReadLikeAnyByte) {
  std::string path = WriteFile("t.txt", std::string("a") + char(kEndByte) + "b");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  EXPECT_FALSE(AtEnd(*in));
  EXPECT_EQ(ReadByte(*in), 'a');
  EXPECT_TRUE(AtEnd(*in));  // the next byte is 26
  EXPECT_TRUE(AtEnd(*in));  // and the test takes nothing
  EXPECT_EQ(ReadByte(*in), kEndByte);
  EXPECT_FALSE(AtEnd(*in));
  EXPECT_EQ(ReadByte(*in), 'b');
  EXPECT_TRUE(AtEnd(*in));
  CloseText(*in);
}

TEST_F(TextFileTest, LineEndsArePassedAsBytes) {
  // Neither CR LF nor a lone LF is joined, dropped or changed: five bytes go in and the same five
  // must come back.
  std::string path = WriteFile("t.txt", "x\r\ny\n");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  std::string got;
  while (!AtEnd(*in)) got.push_back(static_cast<char>(ReadByte(*in)));
  EXPECT_EQ(got, "x\r\ny\n");
  CloseText(*in);
}

TEST_F(TextFileTest, ReadingPastTheEndGives26AndStaysPut) {
  std::string path = WriteFile("t.txt", "ab");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  EXPECT_EQ(ReadByte(*in), 'a');
  EXPECT_EQ(ReadByte(*in), 'b');
  EXPECT_TRUE(AtEnd(*in));
  // Reading at the end must not move Pos, or repeated reads would carry it beyond the bytes the
  // buffer holds.
  size_t pos = in->Pos;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ReadByte(*in), kEndByte);
    EXPECT_TRUE(AtEnd(*in));
  }
  EXPECT_EQ(in->Pos, pos);
  CloseText(*in);
}

TEST_F(TextFileTest, EmptyFileIsAtEndAtOnce) {
  std::string path = WriteFile("empty.txt", "");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  // Asked before any ReadByte, so the end test cannot lean on an earlier read having found the
  // end.
  EXPECT_TRUE(AtEnd(*in));
  EXPECT_EQ(ReadByte(*in), kEndByte);
  EXPECT_EQ(ReadByte(*in), kEndByte);
  EXPECT_TRUE(AtEnd(*in));
  CloseText(*in);
}

// Three buffers' worth, with 26s on both sides of each refill.
TEST_F(TextFileTest, BytesAndEndTestAcrossBuffers) {
  const size_t b = kTextBufferSize;
  std::string bytes(2 * b + 100, 'x');
  // The letters repeat every 23 bytes, which does not divide the 64 KiB buffer: offset 1 holds 'b'
  // and the same place one buffer later 'k', so bytes taken from a stale buffer show up as wrong.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  // With b the buffer size, b - 2 and b - 1 end the first buffer, b starts the second, 2 * b - 1
  // ends it, and 2 * b + 99 is the last byte of the file, where a stored 26 stands right before
  // the real end.
  for (size_t at : {size_t{0}, b - 2, b - 1, b, 2 * b - 1, 2 * b + 1, 2 * b + 99}) bytes[at] = '\x1a';
  std::string path = WriteFile("big.txt", bytes);
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The filling letters are never 26, so the end test must be true before the planted bytes and
    // false before the others, also where answering it takes a refill.
    ASSERT_EQ(AtEnd(*in), bytes[i] == '\x1a') << "before byte " << i;
    ASSERT_EQ(ReadByte(*in), static_cast<uint8_t>(bytes[i])) << "byte " << i;
  }
  EXPECT_TRUE(AtEnd(*in));
  EXPECT_EQ(ReadByte(*in), kEndByte);
  CloseText(*in);
}

TEST_F(TextFileTest, OpensForReadingOnly) {
  std::string path = WriteFile("t.txt", "abc");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  int flags = fcntl(in->Fd, F_GETFL);
  ASSERT_GE(flags, 0);
  // F_GETFL returns status flags along with the access mode, and O_RDONLY is zero on Linux, so the
  // mode has to be masked out and compared whole.
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  CloseText(*in);
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST_F(TextFileTest, CloseReleasesTheFile) {
  std::string path = WriteFile("t.txt", "abc");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  EXPECT_EQ(ReadByte(*in), 'a');
  // The number is copied while the input is open, since CloseText may change Fd; nothing is opened
  // between the close and the check, so the number cannot have been given out again.
  int fd = in->Fd;
  CloseText(*in);
  // Cleared so that the EBADF found below comes from this fcntl call and not from an earlier
  // failure.
  errno = 0;
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  // A closed input has nothing more to give.
  EXPECT_TRUE(AtEnd(*in));
  EXPECT_EQ(ReadByte(*in), kEndByte);
}

TEST_F(TextFileTest, ReopenedInputStartsAfresh) {
  std::string first = WriteFile("1.txt", "ab");
  std::string second = WriteFile("2.txt", "xyz");
  auto in = NewInput();
  OpenText(*in, MakeString(first));
  while (!AtEnd(*in)) ReadByte(*in);
  // Reads beyond the end of the first file, so that the input has met an end which the next open
  // must forget.
  EXPECT_EQ(ReadByte(*in), kEndByte);
  CloseText(*in);
  OpenText(*in, MakeString(second));
  EXPECT_EQ(ReadByte(*in), 'x');
  EXPECT_EQ(ReadByte(*in), 'y');
  // The second file is one byte longer than the first: a length kept from "ab" would end the data
  // before 'z'.
  EXPECT_EQ(ReadByte(*in), 'z');
  EXPECT_TRUE(AtEnd(*in));
  CloseText(*in);
}

TEST_F(TextFileTest, NameIsUsedWholeAndAsTyped) {
  std::string longName(150, 'n');
  std::string longPath = WriteFile(longName, "long");
  // Blanks at both ends and in the middle: a name that was trimmed or cut at a blank would not
  // lead to this file.
  std::string blankPath = WriteFile(" a b ", "blank");
  // A BoundedString keeps its length in one byte, so a scratch path of more than 255 bytes could
  // not be passed whole and the test would prove nothing.
  ASSERT_LE(longPath.size(), 255u);
  auto in = NewInput();
  for (const auto& [path, text] :
       {std::pair{longPath, std::string("long")}, std::pair{blankPath, std::string("blank")}}) {
    SCOPED_TRACE(path);
    OpenText(*in, MakeString(path));
    std::string got;
    while (!AtEnd(*in)) got.push_back(static_cast<char>(ReadByte(*in)));
    EXPECT_EQ(got, text);
    CloseText(*in);
  }
}

TEST_F(TextFileTest, EmptyNameReadsStandardInputAndLeavesItOpen) {
  std::string path = WriteFile("stdin.txt", "from stdin\x1a!");
  // Standard input belongs to the whole test process; this duplicate lets it be put back at the
  // end for the tests that follow.
  int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
  close(fd);

  auto in = NewInput();
  OpenText(*in, MakeString(""));
  std::string got;
  while (!AtEnd(*in)) got.push_back(static_cast<char>(ReadByte(*in)));
  // The loop stops at the stored 26 although more data follow; the two reads after it show that
  // the 26 and the '!' are still there to be taken.
  EXPECT_EQ(got, "from stdin");
  EXPECT_EQ(ReadByte(*in), kEndByte);
  EXPECT_EQ(ReadByte(*in), '!');
  CloseText(*in);
  // CloseText must leave descriptor 0 open, unlike the descriptor of a named file.
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input was closed";

  dup2(saved, STDIN_FILENO);
  close(saved);
}

// A FIFO is waited for as cat waits for it: until a writer comes, and then
// up to the last writer's going.
TEST_F(TextFileTest, FifoWaitsForItsWriter) {
  std::string path = PathOf("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (std::string written : {"ab", ""}) {
    SCOPED_TRACE(written.empty() ? "writer writes nothing" : "writer writes ab");
    auto in = NewInput();
    // The writer thread starts only after this returns, so OpenText must not block until a writer
    // has the FIFO open; the waiting belongs to the first end test or read.
    OpenText(*in, MakeString(path));
    std::atomic<bool> writing = false;
    std::thread writer([&] {
      // Gives the reader time to meet a FIFO without a writer, where a plain read returns 0 bytes
      // just as it does at the end of the data.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // With O_NONBLOCK this open fails with ENXIO unless the FIFO has a reader, so its success
      // also shows that OpenText holds the read end.
      int w = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      writing = true;
      ASSERT_GE(w, 0);
      if (!written.empty()) {
        EXPECT_EQ(write(w, written.data(), written.size()), 2);
      }
      close(w);
    });
    std::string got;
    while (!AtEnd(*in)) got.push_back(static_cast<char>(ReadByte(*in)));
    // The flag is set before the writer writes or closes, so it is false here only if the loop
    // ended without having waited.
    EXPECT_TRUE(writing) << "the end came before the writer";
    writer.join();
    EXPECT_EQ(got, written);
    EXPECT_EQ(ReadByte(*in), kEndByte);
    CloseText(*in);
  }
}

TEST_F(TextFileTest, FifoGivesWhatItsWriterWrote) {
  std::string path = PathOf("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  int w = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(w, 0);
  ASSERT_EQ(write(w, "ab", 2), 2);
  // The writer is gone before the first read, but the two bytes stay in the FIFO because the input
  // still holds it open.
  close(w);
  EXPECT_EQ(ReadByte(*in), 'a');
  EXPECT_EQ(ReadByte(*in), 'b');
  EXPECT_TRUE(AtEnd(*in));
  CloseText(*in);
}

// Look-ahead: the bytes from the position stand in the buffer, and reading
// goes on behind them as if nothing had happened.
std::string ReadRest(TextInput& in) {
  // The loop asks for bytes in the buffer and then for a refill instead of calling AtEnd, so a
  // stored 26 would not end it.
  std::string got;
  while (in.Pos < in.Len || FillText(in)) got.push_back(static_cast<char>(ReadByte(in)));
  return got;
}

// What is left of a regular file to read: all of it at first, the rest
// after a refill; nothing known of a pipe.
TEST_F(TextFileTest, KnownLengthIsWhatIsLeftOfARegularFile) {
  std::string text(kTextBufferSize + 1000, 'x');
  std::string path = WriteFile("t.txt", text);
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  EXPECT_EQ(KnownLength(*in), text.size());
  for (int i = 0; i < 10; ++i) ReadByte(*in);
  // Bytes already in the buffer but not yet read still count as left, so the length falls by the
  // ten reads and not by what was fetched.
  EXPECT_EQ(KnownLength(*in), text.size() - 10);
  while (in->Pos < in->Len) ReadByte(*in);
  // The buffer is used up, so this read forces the refill and takes one of the last 1000 bytes:
  // 999 are left.
  ReadByte(*in);
  EXPECT_EQ(KnownLength(*in), 999u);
  CloseText(*in);
  EXPECT_EQ(KnownLength(*in), 0u);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Three bytes wait in the pipe and still the length is 0, so a caller must take 0 as "not known"
  // and not as "empty".
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  close(fds[1]);
  // The path opens the pipe anew under another descriptor, which is why fds[0] is closed
  // separately from the input.
  OpenText(*in, MakeString("/proc/self/fd/" + std::to_string(fds[0])));
  EXPECT_EQ(KnownLength(*in), 0u);
  CloseText(*in);
  close(fds[0]);
}

TEST_F(TextFileTest, LookAheadWithinTheBufferMovesNothing) {
  std::string path = WriteFile("t.txt", "abcdef");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  EXPECT_EQ(ReadByte(*in), 'a');
  EXPECT_EQ(LookAhead(*in, 3), 3u);
  EXPECT_EQ(in->Pos, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in->Buffer + in->Pos), 3), "bcd");
  EXPECT_EQ(ReadRest(*in), "bcdef");
  CloseText(*in);
}

TEST_F(TextFileTest, LookAheadAcrossTheBufferEnd) {
  const size_t b = kTextBufferSize;
  std::string bytes(2 * b + 7, 'x');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  std::string path = WriteFile("big.txt", bytes);
  // Fewer bytes are left than the four asked for, so LookAhead has to fetch more while keeping
  // these: with 3 left, at least one new byte must come to stand behind them.
  for (size_t left : {size_t{1}, size_t{2}, size_t{3}}) {
    SCOPED_TRACE(std::to_string(left) + " bytes left in the buffer");
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    std::string got;
    while (got.size() < b - left) got.push_back(static_cast<char>(ReadByte(*in)));
    ASSERT_EQ(in->Len - in->Pos, left);
    ASSERT_EQ(LookAhead(*in, 4), 4u);
    EXPECT_EQ(in->Pos, 0u);  // what was left now stands at the start
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in->Buffer), 4), bytes.substr(b - left, 4));
    // What was read before the look-ahead plus the rest must be the whole file, so a byte lost or
    // doubled where the old and new bytes meet would show.
    got += ReadRest(*in);
    EXPECT_EQ(got, bytes);
    CloseText(*in);
  }
}

TEST_F(TextFileTest, LookAheadGivesFewerAtTheEndOfTheData) {
  std::string path = WriteFile("t.txt", "ab");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  EXPECT_EQ(ReadByte(*in), 'a');
  // Four are asked for and one is there: the result is the number really available, and the caller
  // may use no more than that from Pos on.
  EXPECT_EQ(LookAhead(*in, 4), 1u);
  EXPECT_EQ(in->Buffer[in->Pos], 'b');
  EXPECT_EQ(ReadByte(*in), 'b');
  EXPECT_EQ(LookAhead(*in, 2), 0u);
  EXPECT_TRUE(AtEnd(*in));
  EXPECT_EQ(ReadByte(*in), kEndByte);
  CloseText(*in);
}

// A pipe giving one byte per read: the look-ahead reads until it has what
// it asked for, and no further.
TEST_F(TextFileTest, LookAheadOnAPipeWaitsForNoMoreThanItNeeds) {
  Trickle t;
  // The 4 covers the 'x' read first and the three bytes looked ahead to.
  StartTrickle(t, "xabcdefg", 4);
  auto in = NewInput();
  OpenTrickle(*in, t);
  EXPECT_EQ(ReadByte(*in), 'x');
  EXPECT_EQ(LookAhead(*in, 3), 3u);
  // The 'x' is already taken and no longer in the buffer, so Len counts just "abc"; a fourth byte
  // would mean a needless read, which on a slow pipe is a wait.
  EXPECT_EQ(in->Len, 3u) << "read past what was asked for";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in->Buffer), 3), "abc");
  // ReadRest reads to the end of the data, so this is set before it and after the look-ahead has
  // been checked.
  t.Released = true;
  EXPECT_EQ(ReadRest(*in), "abcdefg");
  CloseText(*in);
  StopTrickle(t);
}

// One row of the mapping: Error is handed over as the errno of a failed open, and Number is the
// run-time error expected for it.
struct OpenErrorCase {
  const char* Name;
  int Error;
  const char* Path;  // relative to the scratch directory unless it starts with '/' or '.'; "" for a bare name
  int Number;
};

class OpenErrorTest : public ScratchTest, public ::testing::WithParamInterface<OpenErrorCase> {};

TEST_P(OpenErrorTest, MapsToRunTimeError) {
  const OpenErrorCase& c = GetParam();
  // The rows need a folder that exists (sub) and a file standing where a folder should be (plain);
  // nodir is never made.
  ASSERT_EQ(mkdir(PathOf("sub").c_str(), 0700), 0);
  WriteFile("plain", "x");
  std::string path = c.Path[0] == '/' || c.Path[0] == '.' || c.Path[0] == '\0' ? std::string(c.Path) : PathOf(c.Path);
  if (path.empty()) path = "words-unit-no-such-name";
  // No open takes place here, so causes that are hard to bring about, such as a full system file
  // table, are tested by their errno alone.
  EXPECT_EQ(OpenErrorNumber(c.Error, path.c_str()), c.Number) << path;
}

// ENOENT is the one errno here whose number depends on the path: 2 when just the last name is
// missing, as in sub/missing, and 3 when a folder before it is, as in sub/nodir/deeper/missing.
// The other rows give one number per errno.
INSTANTIATE_TEST_SUITE_P(
    Errors, OpenErrorTest,
    ::testing::Values(OpenErrorCase{"MissingBareName", ENOENT, "", 2},
                      OpenErrorCase{"MissingInRoot", ENOENT, "/words-unit-no-such-name", 2},
                      OpenErrorCase{"MissingInDot", ENOENT, "./words-unit-no-such-name", 2},
                      OpenErrorCase{"MissingInExistingDir", ENOENT, "missing", 2},
                      OpenErrorCase{"MissingInSubdir", ENOENT, "sub/missing", 2},
                      OpenErrorCase{"MissingDirectory", ENOENT, "nodir/missing", 3},
                      OpenErrorCase{"MissingDeeperDirectory", ENOENT, "sub/nodir/deeper/missing", 3},
                      OpenErrorCase{"MissingRelativeDirectory", ENOENT, "./words-unit-no-such-dir/x", 3},
                      OpenErrorCase{"FileAlongThePath", ENOENT, "plain/x", 3},
                      OpenErrorCase{"NotADirectory", ENOTDIR, "plain/x", 3},
                      OpenErrorCase{"NameTooLong", ENAMETOOLONG, "x", 3}, OpenErrorCase{"SymlinkLoop", ELOOP, "x", 3},
                      OpenErrorCase{"TooManyOpenFiles", EMFILE, "x", 4},
                      OpenErrorCase{"TooManyInSystem", ENFILE, "x", 4}, OpenErrorCase{"AccessDenied", EACCES, "x", 5},
                      OpenErrorCase{"NotPermitted", EPERM, "x", 5}, OpenErrorCase{"IsADirectory", EISDIR, "x", 5},
                      OpenErrorCase{"ReadOnlyFileSystem", EROFS, "x", 5}, OpenErrorCase{"TextBusy", ETXTBSY, "x", 5},
                      OpenErrorCase{"InputOutput", EIO, "x", 161}, OpenErrorCase{"NoDevice", ENXIO, "x", 162},
                      OpenErrorCase{"NoSuchDevice", ENODEV, "x", 162}, OpenErrorCase{"Invalid", EINVAL, "x", 162},
                      OpenErrorCase{"NoMemory", ENOMEM, "x", 162}, OpenErrorCase{"Busy", EBUSY, "x", 162},
                      OpenErrorCase{"Overflow", EOVERFLOW, "x", 162}),
    [](const ::testing::TestParamInfo<OpenErrorCase>& info) { return std::string(info.param.Name); });

// A missing file in folders that are there is error 2, and one in a folder
// that is not there error 3, at every length the system takes: the folder
// part long past any buffer of a few hundred bytes, up to PATH_MAX. A path
// of PATH_MAX bytes or more no system call takes.
TEST_F(TextFileTest, LongPathsFollowTheCause) {
  constexpr size_t kFolder = 50;
  std::vector<std::string> folders = {dir_};  // each one longer, all there
  while (folders.back().size() + 1 + kFolder < PATH_MAX) {
    // Neighbouring folders get different letters, and no folder has a name of zeros or capitals,
    // which the missing names below rely on.
    folders.push_back(folders.back() + "/" + std::string(kFolder, static_cast<char>('a' + folders.size() % 26)));
    ASSERT_EQ(mkdir(folders.back().c_str(), 0700), 0) << folders.back().size();
  }
  // Mismatches are gathered and compared once at the end, so a failure lists the lengths concerned
  // together.
  std::vector<std::string> wrong;  // length, and whether the folder was there
  size_t deepest = 1;              // the deepest folder that leaves a name of its own to the path
  for (size_t length = folders[1].size() + 2; length <= PATH_MAX; ++length) {
    while (deepest + 1 < folders.size() && folders[deepest + 1].size() + 2 <= length) ++deepest;
    const std::string& there = folders[deepest];
    // Takes up what the folder and the slash leave of the length. Folders are 51 bytes apart, so
    // the name grows from 1 to at most 51 bytes before the next folder takes over.
    std::string name(length - there.size() - 1, 'N');  // no folder's name
    ASSERT_LE(name.size(), 255u);
    // As long as the folder that is there, with its last part replaced by zeros, so both paths
    // have the same length and differ only in the cause.
    std::string missing = folders[deepest - 1] + "/" + std::string(there.size() - folders[deepest - 1].size() - 1, '0');
    for (const std::string& folder : {there, missing}) {
      std::string path = folder + "/" + name;
      ASSERT_EQ(path.size(), length);
      errno = 0;
      EXPECT_LT(open(path.c_str(), O_RDONLY), 0);
      int error = errno;
      // PATH_MAX includes the closing zero byte, so a path of that length is refused whole and
      // counts as error 3 even where its folder exists.
      RunErrorNumber want = length >= PATH_MAX || folder == missing ? kPathNotFound : kFileNotFound;
      if (OpenErrorNumber(error, path.c_str()) != want) {
        wrong.push_back(std::to_string(length) + (folder == missing ? " missing" : " there"));
      }
    }
  }
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

TEST(ReadErrorNumber, MapsErrno) {
  const struct {
    int Error;
    int Number;
  } cases[] = {{EIO, 161}, {EISDIR, 5}, {EBADF, 162}, {EINVAL, 162}, {ENXIO, 162}, {EAGAIN, 162}, {EFAULT, 162}};
  // EIO and EISDIR have numbers of their own; the other errnos listed share 162.
  for (const auto& c : cases) EXPECT_EQ(ReadErrorNumber(c.Error), c.Number) << "errno " << c.Error;
}

// Where the failing open below stands; the report must name it.
const Where kFailingOpenAt = Where::current();

// Opens name in a child whose standard output goes to the file out; the
// open ends the child with the run-time error.
void OpenWithOutputTo(const std::string& out, const std::string& name, bool tooManyFiles) {
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The exit codes 100 to 102 mark a failed preparation; none of the rows expects them, so such a
  // child cannot pass for a failed open.
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(100);
  if (tooManyFiles) {
    struct rlimit limit = {0, 0};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(101);
    // Lowered after the output file is open: descriptors already held keep working, so the report
    // can still be written, but a new open fails with EMFILE.
    limit.rlim_cur = 0;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(102);
  }
  static TextInput in;
  OpenText(in, MakeString(name), kFailingOpenAt);
  _exit(0);  // opened after all
}

// "Runtime error NNN at MMMM:LLLL." CR LF, where LLLL is the line of the
// failing call in hex.
void ExpectReport(const std::string& report, int number) {
  char head[32];
  char tail[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  std::snprintf(tail, sizeof tail, ":%04X.\r\n", static_cast<unsigned>(kFailingOpenAt.line()));
  const size_t h = std::strlen(head);
  // Checked first, since the pieces below are cut by position: 21 characters up to the address, 4
  // hex digits, and 8 from the colon to the line feed, 33 in all.
  ASSERT_EQ(report.size(), h + 4 + std::strlen(tail)) << testing::PrintToString(report);
  EXPECT_EQ(report.substr(0, h), head);
  // Only the form of these four digits is checked, not their value.
  for (char c : report.substr(h, 4)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << report;
  EXPECT_EQ(report.substr(h + 4), tail);
}

struct FailingOpen {
  const char* Name;
  const char* Path;
  bool InScratch;  // Path is relative to the scratch directory
  int Number;
};

class OpenDeathTest : public ScratchTest, public ::testing::WithParamInterface<FailingOpen> {};

TEST_P(OpenDeathTest, EndsWithReportAndExitCode) {
  const FailingOpen& c = GetParam();
  ASSERT_EQ(mkdir(PathOf("sub").c_str(), 0700), 0);
  WriteFile("plain", "x");
  // A link to itself, which the system gives up on with ELOOP.
  ASSERT_EQ(symlink("loop", PathOf("loop").c_str()), 0);
  std::string path = c.InScratch ? PathOf(c.Path) : std::string(c.Path);
  std::string out = PathOf("stdout");
  // Number 4 also tells the child to lower its file limit, without which /dev/null would open. The
  // death test matches standard error, so the report on standard output is caught in a file and
  // read afterwards.
  EXPECT_EXIT(OpenWithOutputTo(out, path, c.Number == 4), ::testing::ExitedWithCode(c.Number), "");
  ExpectReport(ReadWholeFile(out), c.Number);
}

// Linux opens a directory for reading without an error, so the three directory rows need OpenText
// to find out by more than the result of open.
INSTANTIATE_TEST_SUITE_P(
    Opens, OpenDeathTest,
    ::testing::Values(FailingOpen{"MissingFile", "missing.txt", true, 2},
                      FailingOpen{"MissingBareName", "words-unit-no-such-name", false, 2},
                      FailingOpen{"MissingInSubdir", "sub/missing.txt", true, 2},
                      FailingOpen{"MissingDirectory", "nodir/missing.txt", true, 3},
                      FailingOpen{"MissingDeeperDirectory", "sub/nodir/x/y", true, 3},
                      FailingOpen{"FileAlongThePath", "plain/x", true, 3}, FailingOpen{"SymlinkLoop", "loop", true, 3},
                      FailingOpen{"TooManyOpenFiles", "/dev/null", false, 4}, FailingOpen{"Directory", "sub", true, 5},
                      FailingOpen{"DirectoryWithSlash", "sub/", true, 5}, FailingOpen{"RootDirectory", "/", false, 5}),
    [](const ::testing::TestParamInfo<FailingOpen>& info) { return std::string(info.param.Name); });

}  // namespace
