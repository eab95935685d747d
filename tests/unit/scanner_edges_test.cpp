// The word reader over long files at the places its fast ways meet their
// edges: a 26 met while a word is sought, anywhere in the window the reader
// looks at, and a word that ends at each byte before the end of the text
// buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_bytes.h"  // internal: a text byte by byte
#include "console/textfile.h"
#include "scanner/scanner.h"
#include "tests/unit/scratch.h"

namespace {

const std::string kSub = "\x1a";

std::string Blanks(size_t n) { return std::string(n, ' '); }

class ScanEdgesTest : public ScratchTest {
 protected:
  // The words ReadWord delivers, "" for each false, up to the false at the
  // end of the text.
  std::vector<std::string> Words(const std::string& bytes) {
    std::string path = WriteFile("long.txt", bytes);
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    std::vector<std::string> words;
    BoundedString word;
    for (size_t calls = 0; calls < bytes.size() + 2; ++calls) {
      bool got = ReadWord(*in, word);
      words.push_back(got ? std::string(View(word)) : "");
      if (!got && AtEnd(*in) && in->Pos == in->Len && in->Ended) break;
    }
    CloseText(*in);
    return words;
  }
};

// The text goes on for long behind every case, so that the reader is never
// near its end.
const std::string kTail = Blanks(40) + "end" + Blanks(3000) + "fim\r\n";

TEST_F(ScanEdgesTest, Stored26AfterASeparatorAnywhereInTheWindow) {
  for (std::string separator : {" ", ".", "1", "_", "\xae", "\r\n", "9_"}) {
    for (size_t at = 0; at < 40; ++at) {
      SCOPED_TRACE("separator " + testing::PrintToString(separator) + " at " + std::to_string(at));
      // The search for a word meets the 26 behind a separator: the text
      // stops there once, and goes on behind it.
      std::vector<std::string> want = {"GO", "AB", "", "CD", "END", "FIM", ""};
      EXPECT_EQ(Words("go " + Blanks(at) + "ab " + separator + kSub + "cd" + kTail), want);
      // Right behind the byte that ends a word the 26 is passed over, and
      // the search goes on behind it, also across a byte from 80 hex up.
      if (separator.size() == 1 && separator != "1" && separator != "_") {
        want = {"GO", "AB", "CD", "END", "FIM", ""};
        EXPECT_EQ(Words("go " + Blanks(at) + "ab" + separator + kSub + "cd" + kTail), want);
        EXPECT_EQ(Words("go " + Blanks(at) + "ab" + separator + kSub + "\xae" + "cd" + kTail), want);
        EXPECT_EQ(Words("go " + Blanks(at) + "ab" + separator + kSub + ".\xae" + "cd" + kTail), want);
      }
    }
  }
}

TEST_F(ScanEdgesTest, WordEndingAtEachByteBeforeTheBufferEnd) {
  const size_t buffer = kTextBufferSize;
  for (size_t length : {1, 2, 7, 15, 16, 17, 31, 40}) {
    std::string word;
    for (size_t i = 0; i < length; ++i) word.push_back(static_cast<char>('a' + i % 26));
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    for (size_t before = 0; before < 40; ++before) {
      SCOPED_TRACE(std::to_string(length) + " letters ending " + std::to_string(before) +
                   " bytes before the buffer's end");
      // The word's last letter is the buffer's byte buffer - 1 - before.
      std::string bytes = "go" + Blanks(buffer - 2 - length - before) + word;
      ASSERT_EQ(bytes.size(), buffer - before);
      std::vector<std::string> want = {"GO", upper, "XY", "END", "FIM", ""};
      EXPECT_EQ(Words(bytes + " xy" + kTail), want);
      want = {"GO", upper + "1_Z", "END", "FIM", ""};
      EXPECT_EQ(Words(bytes + "1_z" + kTail), want);
      want = {"GO", upper, "CD", "END", "FIM", ""};
      EXPECT_EQ(Words(bytes + kSub + "cd" + kTail), want);
    }
  }
}

// A UTF-8 text's characters of more than one byte at every lane of the
// blocks the reader looks at, and across two blocks.
TEST_F(ScanEdgesTest, Utf8CharactersAtEveryLane) {
  const std::string dash = "\xe2\x80\x94", acute = "\xcc\x81", tilde = "\xcc\x83";
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Words;
  };
  const std::vector<Case> cases = {
      // The sequence that ends a word is taken whole with it, so the 26
      // behind it is the next call's first byte, passed over.
      {"DashThen26", "ab" + dash + kSub + "cd", {"AB", "CD"}},
      {"NTildeThen26", "ab\xc3\xb1" + kSub + "cd", {"AB", "CD"}},
      // The search behind it meets the 26.
      {"DashBlank26", "ab" + dash + " " + kSub + "cd", {"AB", "", "CD"}},
      // F0 80 is no sequence: F0 alone ends the word, and the search takes
      // 80 before it meets the 26.
      {"BrokenSequenceThen26", "ab\xf0\x80" + kSub + "cd", {"AB", "", "CD"}},
      // E0 80 neither: E0 is Windows-1252's a grave, and 80 ends the word.
      {"StrayLetterThen26", "ab\xe0\x80" + kSub + "cd", {"ABA", "CD"}},
      {"StrayLetterInside",
       "ab\xe9"
       "cd",
       {"ABECD"}},
      {"AccentedInside", "a\xc3\xa7\xc3\xa3o", {"ACAO"}},
      {"AccentedFirst", "\xc3\x81gata", {"AGATA"}},
      {"CombiningAcute", "a" + acute + "gua", {"AGUA"}},
      {"CombiningThatMakesNoLetter", "n" + tilde + "o", {"N", "O"}},
      {"DashBetween", "um" + dash + "dois", {"UM", "DOIS"}},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at < 140; ++at) {
      SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(at));
      std::vector<std::string> want = {"ACAO", "GO"};
      want.insert(want.end(), c.Words.begin(), c.Words.end());
      want.insert(want.end(), {"END", "FIM", ""});
      EXPECT_EQ(Words("a\xc3\xa7\xc3\xa3o go " + Blanks(at) + c.Bytes + " " + kTail), want);
    }
  }
}

}  // namespace
