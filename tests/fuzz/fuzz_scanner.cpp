// ReadWord over arbitrary bytes, read through the real text files, against a
// plain byte-by-byte reading of the word rules (tests/lib/word_model.h).
//
// Input: when it has three bytes or more, the first three choose how the
// rest reaches the reader:
//   mode 0: a file holding the rest;
//   mode 1: a file where the rest comes p1 bytes before the end of the first
//           64 KiB buffer, behind a filler of one repeated byte (p2 picks it);
//   mode 2: a pipe fed in pieces of alternating sizes chosen by p1 and p2, so
//           that the buffer is refilled at arbitrary places;
//   mode 3: a file where the rest is followed by 192 bytes of a filler (p2
//           picks it), so that even a short text is read in 64-byte blocks;
// and which way of the reader reads it: ReadWord, whose way is the widest
// the machine has, or the SSE2 or the portable way.
// Shorter inputs are a file of their own bytes, read by ReadWord.
//
// Each input is read twelve times, the same way:
//   - as code page 850, Windows-1252 and UTF-8, given before reading, and
//     with the code left to the reader, against the rules over the text's
//     code page 850 form in that code or in the code the rules choose
//     (tests/lib/cp850_form.h), which reads two codes in one text per
//     character;
//   - as a text made from it of ASCII, the 26 letters in both forms, lone
//     combining marks and other characters, in UTF-8 with the code left to
//     the reader, in code page 850, Windows-1252 and Mac Roman given before
//     reading (code page 850 against its own form, in which letters side by
//     side may spell UTF-8), in UTF-16 little-endian behind its byte-order
//     mark and without one with the code left to the reader and in UTF-16
//     big-endian
//     given, where a character a code lacks is '?': all against the rules
//     over the code page 850 form, so that all give the same words (a text
//     that the rules do not take for UTF-16 without a mark against its own
//     form).
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/textfile.h"
#include "scanner/scanner.h"
#include "scanner/ways.h"  // internal: every way of the reader
#include "tests/lib/cp850_form.h"
#include "tests/lib/hex.h"
#include "tests/lib/letters.h"
#include "tests/lib/utf16.h"
#include "tests/lib/utf8.h"
#include "tests/lib/word_model.h"

namespace {

constexpr uint8_t kEnd = kModelEnd;

[[noreturn]] void Fail(const char* what, size_t call, bool expectedResult, std::string_view expected, bool gotResult,
                       std::string_view got) {
  std::fprintf(stderr, "ReadWord call %zu: %s\n  expected %s \"%s\" (%zu)\n  got      %s \"%s\" (%zu)\n", call, what,
               expectedResult ? "true" : "false", Hex(expected).c_str(), expected.size(), gotResult ? "true" : "false",
               Hex(got).c_str(), got.size());
  std::abort();
}

// Each piece is written at once (no more than PIPE_BUF, so atomically) and
// only when the reader has taken the one before, so that every read of the
// text files sees exactly one piece.
void FeedPipe(int fd, const uint8_t* data, size_t size, size_t first, size_t second, const std::atomic<bool>& stop) {
  constexpr size_t kPatterned = 2048;  // pieces cut by the pattern, the rest whole
  size_t pieces = 0;
  for (size_t pos = 0; pos < size && !stop.load();) {
    size_t want = pieces >= kPatterned ? PIPE_BUF : pieces % 2 == 0 ? first : second;
    size_t n = size - pos < want ? size - pos : want;
    if (write(fd, data + pos, n) != static_cast<ssize_t>(n)) {
      std::perror("fuzz_scanner: pipe write");
      std::abort();
    }
    pos += n;
    ++pieces;
    // A piece is mostly taken at once; a reader still busy is not spun for.
    int left = 0;
    for (int spins = 0; !stop.load() && ioctl(fd, FIONREAD, &left) == 0 && left > 0; ++spins) {
      if (spins < 64) {
        sched_yield();
      } else {
        struct timespec pause = {0, 20000};
        nanosleep(&pause, nullptr);
      }
    }
  }
  close(fd);
}

size_t PieceSize(uint8_t p) { return p < 128 ? p + 1u : (p - 127u) * 32u; }

void OpenFd(TextInput& in, int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  BoundedString name;
  AssignString(name, path);
  OpenText(in, name);
}

int File() {
  static int fd = -1;
  if (fd < 0) {
    fd = memfd_create("words-scanner", MFD_CLOEXEC);
    if (fd < 0) {
      std::perror("fuzz_scanner: memfd_create");
      std::abort();
    }
  }
  return fd;
}

void FillFile(const uint8_t* data, size_t size) {
  int fd = File();
  if (ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) {
      std::perror("fuzz_scanner: pwrite");
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
}

enum Reader { kReadWord, kSse2Way, kPortableWay };

bool ReadWordBy(Reader reader, TextInput& in, BoundedString& word) {
  switch (reader) {
#if defined(WORDS_HAVE_X86_WAYS)
    case kSse2Way: return ReadWordSse2(in, word);
#endif
    case kPortableWay: return ReadWordPortable(in, word);
    default: return ReadWord(in, word);
  }
}

Reader gReader = kReadWord;

// Reads the whole text with the chosen reader and with the model side by
// side.
void CompareReadings(TextInput& in, const uint8_t* text, size_t size) {
  ModelText m{std::string_view(reinterpret_cast<const char*>(text), size)};
  std::string expected;
  BoundedString word;
  bool endSeen = false;
  // Every call takes at least one byte until the end, where one more is made
  // to see that the reader stays there.
  for (size_t call = 0; call <= size + 1; ++call) {
    bool want = ModelReadWord(m, expected);
    std::memset(word.Chars, 0xAA, sizeof word.Chars);
    word.Length = 0x77;  // must be overwritten by every call
    bool got = ReadWordBy(gReader, in, word);
    std::string_view w(word.Chars, word.Length);
    if (got != (word.Length > 0)) Fail("result and length disagree", call, want, expected, got, w);
    if (got) {
      if (!IsWordStart(static_cast<uint8_t>(w[0]))) Fail("word starts with a non-letter", call, want, expected, got, w);
      for (unsigned char c : w) {
        if (!IsWordChar(c)) Fail("word holds a non-word byte", call, want, expected, got, w);
      }
    }
    if (got != want || w != expected) Fail("differs from the word rules", call, want, expected, got, w);
    if (!want && m.Pos == size) {
      if (endSeen) return;
      endSeen = true;
    }
  }
  std::fprintf(stderr, "ReadWord made more calls than the text has bytes (%zu)\n", size);
  std::abort();
}

TextInput gInput;

// What a byte of the input stands for in a made text: itself below 80 hex,
// else a letter composed or decomposed, a lone mark or another character.
constexpr char32_t kMarks[] = {0x0300, 0x0301, 0x0302, 0x0303, 0x0308, 0x0327, 0x0304, 0x0306};
constexpr char32_t kOthers[] = {0xFEFF,  0x20AC,   0x201C,  0x201D, 0x00E8, 0x00F1, 0x00F6, 0x00AA,
                                0x00BA,  0x00AB,   0x00BB,  0x00A0, 0x0080, 0x07FF, 0x0800, 0xFFFF,
                                0x10000, 0x10FFFF, 0x1F600, 0x0131, 0x00E4, 0x00C4, 0x00FF, 0x2591};

struct MadeText {
  std::string Utf8;
  std::string CodePage850;
};

// The made text behind an ASCII filler, with which a mark at its start may
// make a letter.
MadeText MakeText(const std::string& filler, const uint8_t* data, size_t size) {
  MadeText t{filler, filler};
  // The character before is a plain letter.
  bool plainBefore = !filler.empty() && IsPlainAsciiLetter(filler.back());
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b < 0x80) {
      t.Utf8 += static_cast<char>(b);
      t.CodePage850 += static_cast<char>(b);
      plainBefore = IsPlainAsciiLetter(b);
      continue;
    }
    bool afterPlain = plainBefore;
    plainBefore = false;
    if (b < 0x80 + 26) {
      const Decomposed& d = kDecomposed[b - 0x80];
      t.Utf8 += Utf8Of(d.Letter);
      t.CodePage850 += CodePage850Byte(d.Letter);
    } else if (b < 0x80 + 52) {
      const Decomposed& d = kDecomposed[b - 0x80 - 26];
      t.Utf8 += d.Base + Utf8Of(d.Mark);
      t.CodePage850 += CodePage850Byte(d.Letter);
    } else if (b < 0x80 + 52 + std::size(kMarks)) {
      // After a plain letter, with which it may make one of the 26.
      char32_t mark = kMarks[b - 0x80 - 52];
      char composed = 0;
      for (const Decomposed& d : kDecomposed) {
        if (afterPlain && d.Base == t.Utf8.back() && d.Mark == mark) composed = CodePage850Byte(d.Letter);
      }
      if (composed != 0) {
        t.CodePage850.back() = composed;
      } else {
        t.CodePage850 += '?';
      }
      t.Utf8 += Utf8Of(mark);
    } else {
      char32_t c = kOthers[(b - 0x80 - 52 - std::size(kMarks)) % std::size(kOthers)];
      t.Utf8 += Utf8Of(c);
      t.CodePage850 += CodePage850Byte(c);
    }
  }
  return t;
}

// Reads text delivered in mode in the given code (Chosen: the reader's
// choice) against the rules over form.
void ReadDelivered(int mode, uint8_t p1, uint8_t p2, std::string_view text, Encoding code, std::string_view form) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* model = reinterpret_cast<const uint8_t*>(form.data());
  ReadTextsAs(code);
  if (mode == 2) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    OpenFd(gInput, fds[0]);
    close(fds[0]);
    std::atomic<bool> stop{false};
    std::thread writer(FeedPipe, fds[1], bytes, text.size(), PieceSize(p1), PieceSize(p2), std::cref(stop));
    CompareReadings(gInput, model, form.size());
    stop = true;
    writer.join();
    CloseText(gInput);
    return;
  }
  FillFile(bytes, text.size());
  OpenFd(gInput, File());
  CompareReadings(gInput, model, form.size());
  CloseText(gInput);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int mode = 0;
  uint8_t p1 = 0, p2 = 0;
  gReader = kReadWord;
  if (size >= 3) {
    mode = data[0] % 4;
    gReader = static_cast<Reader>(data[0] / 4 % 3);
    p1 = data[1];
    p2 = data[2];
    data += 3;
    size -= 3;
  }

  static const uint8_t kFillers[] = {' ', 'a', 'Z', '1', '_', kEnd, 0x87, 0xFF};
  static std::string text;
  text.clear();
  constexpr size_t kTail = 192;
  if (mode == 1) text.assign(kTextBufferSize - p1, static_cast<char>(kFillers[p2 % sizeof kFillers]));
  text.append(reinterpret_cast<const char*>(data), size);
  if (mode == 3) text.append(kTail, static_cast<char>(kFillers[p2 % sizeof kFillers]));
  ReadDelivered(mode, p1, p2, text, Encoding::CodePage850, CodePage850Form(text, FormCode::CodePage850));
  ReadDelivered(mode, p1, p2, text, Encoding::Windows1252, CodePage850Form(text, FormCode::Windows1252));
  ReadDelivered(mode, p1, p2, text, Encoding::Utf8, CodePage850Form(text, FormCode::Utf8));
  ReadDelivered(mode, p1, p2, text, Encoding::Chosen, CodePage850Form(text));

  // The made text keeps a filler of ASCII only, which either code reads alike.
  std::string filler;
  if (mode == 1) filler.assign(kTextBufferSize - p1, static_cast<char>(kFillers[p2 % 6]));
  MadeText made = MakeText(filler, data, size);
  std::string tail;
  if (mode == 3) tail.assign(kTail, static_cast<char>(kFillers[p2 % 6]));
  std::string utf8 = made.Utf8 + tail;
  std::string codePage850 = made.CodePage850 + tail;
  // Zero bytes enough may make it UTF-16 without a mark.
  auto unlessUnits = [&](const std::string& t) {
    FormCode code = CodeOf(t);
    return code == FormCode::Utf16Little || code == FormCode::Utf16Big ? CodePage850Form(t, code) : codePage850;
  };
  ReadDelivered(mode, p1, p2, utf8, Encoding::Chosen, unlessUnits(utf8));
  // Its letters side by side may spell UTF-8 (E4 83 88 is "õâê"), which no
  // real text does.
  ReadDelivered(mode, p1, p2, codePage850, Encoding::CodePage850, CodePage850Form(codePage850, FormCode::CodePage850));
  ReadDelivered(mode, p1, p2, WindowsFormOf(codePage850), Encoding::Windows1252, codePage850);
  ReadDelivered(mode, p1, p2, MacFormOf(codePage850), Encoding::MacRoman, codePage850);
  // The byte-order mark is one separator.
  ReadDelivered(mode, p1, p2, "\xFF\xFE" + Utf16Of(utf8, false), Encoding::Chosen, "?" + codePage850);
  std::string units = Utf16Of(utf8, false);
  ReadDelivered(mode, p1, p2, units, Encoding::Chosen,
                CodeOf(units) == FormCode::Utf16Little ? codePage850 : CodePage850Form(units));
  ReadDelivered(mode, p1, p2, Utf16Of(utf8, true), Encoding::Utf16Big, codePage850);
  ReadTextsAs(Encoding::Chosen);
  return 0;
}
