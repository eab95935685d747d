// What the word reader keeps in the TextInput between calls must hold
// whatever the caller does between them: take bytes itself, read another
// text into the same input, or have the buffer refilled in the middle of a
// block; and it must follow the text's code when that is decided in the
// middle of a block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/text_bytes.h"  // internal: a text byte by byte
#include "console/textfile.h"
#include "scanner/scanner.h"
#include "tests/lib/cp850_form.h"
#include "tests/lib/lcg.h"
#include "tests/lib/utf8.h"
#include "tests/lib/word_model.h"
#include "tests/unit/scratch.h"

namespace {

std::string B(uint8_t byte) { return std::string(1, static_cast<char>(byte)); }

// Words of 1 to 300 characters, now and then an accented letter of code
// page 850, a digit or a 26, between separators of every kind, some of them
// longer than a block.
std::string RandomText(Lcg& r, size_t size) {
  const std::string separators[] = {" ",     "  ", "\r\n", ".",    ", ",
                                    B(0xae), "1 ", "_ ",   "\x1a", ". 12" + std::string(150, ' ')};
  const char letters[] = {'a', 'q', 'Z', 'e', '1', '_', '\x87', '\xa0', 'o'};
  std::string text;
  while (text.size() < size) {
    size_t len = r.Below(6) == 0 ? 1 + r.Below(r.Below(8) == 0 ? 300 : 70) : 1 + r.Below(9);
    text += static_cast<char>('a' + r.Below(26));
    for (size_t i = 1; i < len; ++i) text += letters[r.Below(std::size(letters))];
    text += separators[r.Below(std::size(separators))];
  }
  text.resize(size);
  return text;
}

class ReaderStateTest : public ScratchTest {
 protected:
  std::unique_ptr<TextInput> Open(const std::string& name, const std::string& text) {
    auto in = NewInput();
    OpenText(*in, MakeString(WriteFile(name, text)));
    return in;
  }
};

// After each word the caller takes 0 to 3 bytes itself; the next call starts
// behind them, as the plain rules over the rest of the text read it.
TEST_F(ReaderStateTest, BytesTakenBetweenCalls) {
  Lcg r{26};
  for (size_t size : {200u, 5000u, 70000u}) {
    for (bool preset : {false, true}) {
      std::string text = RandomText(r, size);
      SCOPED_TRACE(std::to_string(size) + " bytes" + (preset ? ", the code set before" : ""));
      auto in = Open("taken.txt", text);
      if (preset) in->Code = TextCode::CodePage850;
      ModelText model{text};
      BoundedString word;
      std::string want;
      for (size_t call = 0; call <= size; ++call) {
        bool wanted = ModelReadWord(model, want);
        ASSERT_EQ(ReadWord(*in, word), wanted) << "call " << call;
        ASSERT_EQ(std::string(View(word)), want) << "call " << call;
        if (!wanted && model.Pos == text.size()) break;
        for (size_t k = call % 4; k > 0; --k) {
          uint8_t expected = model.Pos < text.size() ? static_cast<uint8_t>(text[model.Pos++]) : kEndByte;
          ASSERT_EQ(ReadByte(*in), expected) << "call " << call;
        }
      }
      CloseText(*in);
    }
  }
}

// A second text read into the same input from the very place where the
// first stopped gives its own words, not those the first text had there.
TEST_F(ReaderStateTest, AnotherTextInTheSameInput) {
  // Long enough for the reader to mark its blocks, which the second text
  // must not find again.
  const std::string tail(300, ' ');
  const std::string first = "ab cdefgh ijkl mnop qrst uvwx" + tail;
  const std::string second = "zz yyyyyy xxxx wwww vvvv uuuu" + tail;
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed before" : "opened over it");
    auto in = Open("first.txt", first);
    BoundedString word;
    // The first call reads carefully, the second marks a block.
    for (const char* want : {"AB", "CDEFGH"}) {
      ASSERT_TRUE(ReadWord(*in, word));
      EXPECT_EQ(std::string(View(word)), want);
    }
    size_t stopped = in->Pos;
    if (closed) CloseText(*in);
    OpenText(*in, MakeString(WriteFile("second.txt", second)));
    for (size_t i = 0; i < stopped; ++i) ReadByte(*in);
    for (const char* want : {"XXXX", "WWWW", "VVVV", "UUUU"}) {
      ASSERT_TRUE(ReadWord(*in, word));
      EXPECT_EQ(std::string(View(word)), want);
    }
    EXPECT_FALSE(ReadWord(*in, word));
    CloseText(*in);
  }
}

// A pipe that gives its text in pieces of 1 to 300 bytes, each written once
// the reader has taken all before it: the buffer ends, and is refilled, at
// every lane of a block.
void WritePieces(int fd, const std::string& text, uint32_t seed, const std::atomic<bool>& stopped) {
  Lcg r{seed};
  for (size_t at = 0; at < text.size();) {
    size_t n = std::min<size_t>(1 + r.Below(300), text.size() - at);
    if (write(fd, text.data() + at, n) != static_cast<ssize_t>(n)) break;
    at += n;
    // Until the reader has emptied the pipe.
    for (int left = 1; !stopped && ioctl(fd, FIONREAD, &left) == 0 && left > 0;) usleep(20);
  }
  close(fd);
}

void ReadFromPieces(const std::string& text, const std::string& rules, TextCode code) {
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::atomic<bool> stopped{false};
  std::thread writer(WritePieces, fds[1], std::cref(text), static_cast<uint32_t>(text.size()), std::cref(stopped));
  auto in = std::make_unique<TextInput>();
  OpenText(*in, MakeString("/proc/self/fd/" + std::to_string(fds[0])));
  ModelText model{rules};
  BoundedString word;
  std::string want;
  for (size_t call = 0; call <= rules.size(); ++call) {
    bool wanted = ModelReadWord(model, want);
    bool got = ReadWord(*in, word);
    EXPECT_EQ(got, wanted) << "call " << call;
    EXPECT_EQ(std::string(View(word)), want) << "call " << call;
    // On the first difference, so that the writer is joined.
    if (got != wanted || View(word) != want || (!wanted && model.Pos == rules.size())) break;
  }
  EXPECT_EQ(static_cast<int>(in->Code), static_cast<int>(code));
  CloseText(*in);
  stopped = true;
  close(fds[0]);
  writer.join();
}

TEST_F(ReaderStateTest, RefilledInTheMiddleOfBlocks) {
  Lcg r{64};
  std::string text = RandomText(r, 40000);
  {
    SCOPED_TRACE("code page 850");
    ReadFromPieces(text, text, TextCode::CodePage850);
  }
  // The same words in UTF-8: each accented letter two bytes.
  std::string utf8;
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    utf8 += b == 0x87 ? Utf8Of(0xe7) : b == 0xa0 ? Utf8Of(0xe1) : b == 0xae ? Utf8Of(0xab) : std::string(1, c);
  }
  SCOPED_TRACE("UTF-8");
  ReadFromPieces(utf8, CodePage850Form(utf8), TextCode::Utf8);
}

// Words read from the block's marks before the first byte from 80 hex up,
// which decides the code o bytes into the text, and words in each code
// behind it in the same block and the next.
TEST_F(ReaderStateTest, CodeDecidedInTheMiddleOfABlock) {
  struct Decider {
    const char* Name;
    std::string Bytes;  // the first character from 80 hex up
    std::string Accented;
    TextCode Code;
  };
  const Decider deciders[] = {
      {"CodePage850Letter", B(0x87), B(0xa0), TextCode::CodePage850},
      {"CodePage850Separator", B(0xae), B(0x87), TextCode::CodePage850},
      {"Utf8Letter", Utf8Of(0xe7), Utf8Of(0xe1), TextCode::Utf8},
      {"Utf8Separator", Utf8Of(0x20ac), Utf8Of(0xe7), TextCode::Utf8},
  };
  const std::string words = "ab cd ef gh ij kl mn op qr st uv wx yz ";
  for (const Decider& d : deciders) {
    for (size_t o = 0; o < 140; ++o) {
      SCOPED_TRACE(std::string(d.Name) + " at " + std::to_string(o));
      std::string text = words + words + words + words;
      text.resize(o);
      text += "x" + d.Bytes + "y " + words + "a" + d.Accented + "b c" + d.Accented + " " + d.Accented + "d " + words;
      auto in = Open("decided.txt", text);
      const std::string rules = CodePage850Form(text);
      ModelText model{rules};
      BoundedString word;
      std::string want;
      for (size_t call = 0; call <= text.size(); ++call) {
        bool wanted = ModelReadWord(model, want);
        ASSERT_EQ(ReadWord(*in, word), wanted) << "call " << call;
        ASSERT_EQ(std::string(View(word)), want) << "call " << call;
        if (!wanted && model.Pos == model.Bytes.size()) break;
      }
      EXPECT_EQ(static_cast<int>(in->Code), static_cast<int>(d.Code));
      CloseText(*in);
    }
  }
}

}  // namespace
