// The word reader over real files, read through the text-file services.
#include "scanner/scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/text_bytes.h"  // internal: a text byte by byte
#include "console/textfile.h"
#include "scanner/ways.h"  // internal: every way of the reader
#include "tests/lib/cp850_form.h"
#include "tests/lib/hex.h"
#include "tests/lib/lcg.h"
#include "tests/lib/letters.h"
#include "tests/lib/utf16.h"
#include "tests/lib/utf8.h"
#include "tests/lib/word_model.h"
#include "tests/unit/scratch.h"
#include "tests/unit/trickle.h"

namespace {

constexpr size_t kBuf = kTextBufferSize;

// n lower-case letters, a to z over and over.
std::string Letters(size_t n) {
  std::string s(n, 'a');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return s;
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

std::string B(uint8_t byte) { return std::string(1, static_cast<char>(byte)); }

struct ScanCase {
  const char* Name;
  std::string Bytes;
  // One entry per call of ReadWord; "" stands for a false result. The last
  // one is the false at the end of the data.
  std::vector<std::string> Results;
};

std::vector<ScanCase> ScanCases() {
  const std::string sub = "\x1a";
  return {
      {"EmptyFile", "", {""}},
      {"DigitsAndBlanksOnly", "1 2 3\r\n", {""}},
      {"TabCrLfPunctuation", "\t\r\n.,;:!?-()\"'", {""}},
      {"DigitsAndUnderscoresOnly", "123 _ 4_5 __\r\n", {""}},
      {"Sentence", "O gato e o rato\r\n", {"O", "GATO", "E", "O", "RATO", ""}},
      {"AccentsFoldInAnyCase",
       "A" + B(0x87) + B(0xc6) + "o a" + B(0x87) + B(0xc6) + "o A" + B(0x80) + B(0xc7) + "O\r\n",
       {"ACAO", "ACAO", "ACAO", ""}},
      {"FoldedLetterBeginsWord", B(0xb5) + "gua fria\r\n", {"AGUA", "FRIA", ""}},
      {"NTildeSeparates", "Ma" + B(0xa4) + "ana\r\n", {"MA", "ANA", ""}},
      {"EGraveSeparates", "r" + B(0x8a) + "ves\r\n", {"R", "VES", ""}},
      {"ODiaeresisSeparates", "m\x94we\r\n", {"M", "WE", ""}},
      {"DigitsUnderscoresOnlyInsideWords", "123abc 4_5 _x9_y\r\n", {"ABC", "X9_Y", ""}},
      {"LineEndsSeparate", "ab\rcd\nef\r\ngh", {"AB", "CD", "EF", "GH", ""}},
      {"WordToLastByte", "ab", {"AB", ""}},
      {"WordWithDigitToLastByte", "ab1", {"AB1", ""}},
      {"LetterDigitToLastByte", "x1", {"X1", ""}},
      {"DigitAtEndAfterWord", "ab 12", {"AB", ""}},
      {"UnderscoreAtEndAfterWord", "ab _", {"AB", ""}},
      // A letter taken just before the end test turns true still begins a word.
      {"LastByteLetterAfterBlank", "ab x", {"AB", "X", ""}},
      {"OnlyOneLetter", "x", {"X", ""}},
      {"LastLineOneLetter", "ab\r\nx", {"AB", "X", ""}},
      {"LetterBefore26", "a" + sub + "bc", {"A", "BC", ""}},
      {"LetterBeforeFinal26", "x" + sub, {"X", ""}},
      {"WordEndedBy26", "ab" + sub + "cd", {"AB", "CD", ""}},
      {"WordBeforeFinal26", "ab" + sub, {"AB", ""}},
      {"Leading26", sub + "ab cd", {"AB", "CD", ""}},
      {"Only26", sub, {""}},
      {"BlankThen26", "ab " + sub + "cd", {"AB", "CD", ""}},
      {"LineEndThen26", "ab\r\n" + sub, {"AB", ""}},
      // The false that a stored 26 causes is not the end: the next call goes on
      // behind it.
      {"DigitBefore26", "1" + sub + "bc", {"", "BC", ""}},
      {"BlankBefore26ThenLetter", " " + sub + "x", {"", "X", ""}},
      {"Two26First", sub + sub + "ab", {"", "AB", ""}},
      {"WordThenTwo26", "ab" + sub + sub + "cd", {"AB", "CD", ""}},
      {"LetterThenTwo26", "a" + sub + sub + "b", {"A", "B", ""}},
      {"Word26Inside", "ab" + sub + "1cd", {"AB", "CD", ""}},
      {"Exactly255Letters", Letters(255) + "\r\n", {Upper(Letters(255)), ""}},
      {"Cut256To255", Letters(256) + "\r\n", {Upper(Letters(255)), ""}},
      {"Cut300ThenWord", Letters(300) + " bc", {Upper(Letters(255)), "BC", ""}},
      {"Cut300AtEndOfFile", Letters(300), {Upper(Letters(255)), ""}},
      {"CutWordWithDigitsDropped", "a" + std::string(299, '9') + " bc", {"A" + std::string(254, '9'), "BC", ""}},
      // The scanner walks the 64 KiB buffer itself; these put words and 26s
      // on both sides of a refill.
      {"WordAcrossBuffers", Blanks(kBuf - 3) + "abcdef\r\n", {"ABCDEF", ""}},
      {"WordStartsAtLastBufferByte", Blanks(kBuf - 1) + "abc\r\n", {"ABC", ""}},
      {"WordStartsAtFirstBufferByte", Blanks(kBuf) + "abc\r\n", {"ABC", ""}},
      {"FileOfOneBufferEndsInLetter", Blanks(kBuf - 1) + "x", {"X", ""}},
      {"FileOfOneBufferEndsInWord", Blanks(kBuf - 2) + "ab", {"AB", ""}},
      {"FileOfOneBufferOfBlanks", Blanks(kBuf), {""}},
      {"BlanksOverTwoBuffers", Blanks(kBuf + 10), {""}},
      {"LetterAtBufferEndThen26", Blanks(kBuf - 1) + "a" + sub + "bc", {"A", "BC", ""}},
      {"LetterThen26AtBufferEnd", Blanks(kBuf - 2) + "a" + sub + "bc", {"A", "BC", ""}},
      {"SearchMeets26AtNextBuffer", "ab" + Blanks(kBuf - 2) + sub + "cd", {"AB", "", "CD", ""}},
      {"SearchMeets26AtBufferEnd", "ab" + Blanks(kBuf - 3) + sub + "cd", {"AB", "", "CD", ""}},
      {"WordEndedBy26AtNextBuffer", Blanks(kBuf - 2) + "ab" + sub + "cd", {"AB", "CD", ""}},
      {"WordEndedBy26AtBufferEnd", Blanks(kBuf - 3) + "ab" + sub + "cd", {"AB", "CD", ""}},
      {"CutWordAcrossBuffers", Blanks(kBuf - 100) + Letters(300) + " bc", {Upper(Letters(255)), "BC", ""}},
      {"WordLongerThanBuffer", Letters(kBuf + 5000) + " bc", {Upper(Letters(255)), "BC", ""}},
      // Words against the edges of the window the reader looks at first, after
      // a first word (the first call fills the buffer) and with text enough
      // behind them for it to look at a whole window.
      {"SixteenLettersThenAccent",
       "go " + Letters(16) + B(0x87) + "x y" + Blanks(40) + "end",
       {"GO", Upper(Letters(16)) + "CX", "Y", "END", ""}},
      {"FifteenLettersThenAccent",
       "go " + Letters(15) + B(0x87) + " y" + Blanks(40) + "end",
       {"GO", Upper(Letters(15)) + "C", "Y", "END", ""}},
      {"SixteenLettersThenBlank",
       "go " + Letters(16) + " y" + Blanks(40) + "end",
       {"GO", Upper(Letters(16)), "Y", "END", ""}},
      {"WordStartsLateInTheWindow",
       "go " + Blanks(15) + "abc def" + Blanks(40) + "end",
       {"GO", "ABC", "DEF", "END", ""}},
      {"WordRunsOutOfTheWindow",
       "go " + Blanks(13) + "abcdef g" + Blanks(40) + "end",
       {"GO", "ABCDEF", "G", "END", ""}},
      {"DigitsAndUnderscoreInWindow", "go a1_b2 c" + Blanks(40) + "end", {"GO", "A1_B2", "C", "END", ""}},
      {"HighSeparatorInWindow", "go ab" + B(0xae) + "cd" + Blanks(40) + "end", {"GO", "AB", "CD", "END", ""}},
      {"LineEndsBeforeWordInWindow", "go ab.\r\ncd" + Blanks(40) + "end", {"GO", "AB", "CD", "END", ""}},
      {"Stored26InWindow", "go ab " + sub + "cd" + Blanks(40) + "end", {"GO", "AB", "CD", "END", ""}},
      {"AccentBeginsWordInWindow", "go " + B(0xb5) + "gua" + Blanks(40) + "end", {"GO", "AGUA", "END", ""}},
  };
}

class ScanTest : public ScratchTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, DeliversWordsThenFalse) {
  const ScanCase& c = GetParam();
  std::string path = WriteFile("input.txt", c.Bytes);
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  BoundedString word;
  for (size_t call = 0; call < c.Results.size() + 3; ++call) {
    const std::string& want = call < c.Results.size() ? c.Results[call] : std::string();
    SCOPED_TRACE("call " + std::to_string(call + 1));
    AssignString(word, "STALE");
    bool got = ReadWord(*in, word);
    EXPECT_EQ(got, !want.empty());
    EXPECT_EQ(std::string(View(word)), want);
  }
  CloseText(*in);
}

INSTANTIATE_TEST_SUITE_P(Texts, ScanTest, ::testing::ValuesIn(ScanCases()),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.Name); });

class ScanBytesTest : public ScratchTest {};

// The byte that ends a word is taken, and nothing is read ahead of it.
TEST_F(ScanBytesTest, LeavesInputBehindLastByteTaken) {
  std::string path = WriteFile("mixed.txt", "ab;cd 1" + B(kEndByte) + "ef");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  BoundedString word;
  ASSERT_TRUE(ReadWord(*in, word));
  EXPECT_EQ(std::string(View(word)), "AB");
  EXPECT_EQ(ReadByte(*in), 'c');
  ASSERT_TRUE(ReadWord(*in, word));
  EXPECT_EQ(std::string(View(word)), "D");
  // The search stops after the 1, which the end test finds followed by a 26.
  EXPECT_FALSE(ReadWord(*in, word));
  EXPECT_EQ(ReadByte(*in), kEndByte);
  EXPECT_EQ(ReadByte(*in), 'e');
  CloseText(*in);
}

// Every byte value, at the start of a word and inside one: b x b y CR LF.
TEST_F(ScanBytesTest, EveryByteIsLetterWordCharOrSeparator) {
  int folded = 0;
  for (int value = 0; value < 256; ++value) folded += LetterTable().Fold[value] != 0;
  ASSERT_EQ(folded, 26);
  for (int value = 0; value < 256; ++value) {
    const uint8_t b = static_cast<uint8_t>(value);
    SCOPED_TRACE("byte " + std::to_string(value));
    std::string bytes = {static_cast<char>(b), 'x', static_cast<char>(b), 'y', '\r', '\n'};
    std::vector<std::string> want;
    const std::string n(1, static_cast<char>(NormalOf(b)));
    if (IsWordStart(NormalOf(b))) {
      want = {n + "X" + n + "Y"};
    } else if (IsWordChar(NormalOf(b))) {
      want = {"X" + n + "Y"};
    } else {
      want = {"X", "Y"};
    }
    want.push_back("");

    std::string path = WriteFile("byte.txt", bytes);
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    in->Code = TextCode::CodePage850;
    BoundedString word;
    for (const std::string& w : want) {
      bool got = ReadWord(*in, word);
      EXPECT_EQ(got, !w.empty());
      EXPECT_EQ(std::string(View(word)), w);
    }
    CloseText(*in);
  }
}

// Random texts come in sizes that end near buffer boundaries.
constexpr size_t kRandomSizes[] = {1, 2, 3, 17, kBuf - 2, kBuf - 1, kBuf, kBuf + 1, kBuf + 2, 2 * kBuf, 2 * kBuf + 1};

// Reads the whole of in beside the plain rules over text, word by word.
void ReadAlongPlainRules(TextInput& in, const std::string& text) {
  ModelText plain{text};
  BoundedString word;
  std::string want;
  int calls = 0;
  for (;;) {
    ModelReadWord(plain, want);
    bool got = ReadWord(in, word);
    ASSERT_EQ(got, !want.empty()) << "call " << calls;
    ASSERT_EQ(std::string(View(word)), want) << "call " << calls;
    ++calls;
    if (want.empty() && plain.Pos == text.size()) break;
  }
  EXPECT_FALSE(ReadWord(in, word));
}

// Random texts rich in 26s, short words and long ones, sized to end near
// buffer boundaries, against the plain rules over their code page 850 form.
TEST_F(ScanBytesTest, AgreesWithPlainRulesOnRandomTexts) {
  const char alphabet[] = {'a', 'B', 'z', '1', '_', ' ', '\r', '\n', '\x1a', '\xe4', '\x94', '\x80', '.'};
  Lcg r{2024};
  for (int round = 0; round < 44; ++round) {
    size_t size = kRandomSizes[round % std::size(kRandomSizes)];
    std::string bytes;
    while (bytes.size() < size) {
      if (r.Below(50) == 0) {
        bytes += std::string(r.Below(400), 'q');  // now and then a word to cut
      } else {
        bytes.push_back(alphabet[r.Below(std::size(alphabet))]);
      }
    }
    bytes.resize(size);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");

    std::string path = WriteFile("random.txt", bytes);
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    ReadAlongPlainRules(*in, CodePage850Form(bytes));  // E4 94 80 is a character of UTF-8
    CloseText(*in);
  }
}

// Every byte value in Windows-1252, and with the code left to the reader,
// against the plain rules over the text's code page 850 form.
TEST_F(ScanBytesTest, EveryByteInEachCode) {
  int letters = 0;
  for (int value = 0x80; value < 256; ++value) letters += WindowsLetterByte(static_cast<uint8_t>(value)) != 0;
  ASSERT_EQ(letters, 26);
  for (int value = 0; value < 256; ++value) {
    const char b = static_cast<char>(value);
    for (const std::string& bytes :
         {std::string{b, 'x', b, 'y', '\r', '\n'}, std::string{'x', b, 'y', ' ', 'X', b, 'Y'}}) {
      SCOPED_TRACE("byte " + std::to_string(value) + " in " + Hex(bytes));
      std::string path = WriteFile("byte.txt", bytes);
      auto in = NewInput();
      OpenText(*in, MakeString(path));
      in->Code = TextCode::Windows1252;
      ReadAlongPlainRules(*in, CodePage850Form(bytes, FormCode::Windows1252));
      CloseText(*in);
      OpenText(*in, MakeString(path));
      ReadAlongPlainRules(*in, CodePage850Form(bytes));
      CloseText(*in);
    }
  }
}

}  // namespace

// UTF-8 beside code page 850: the text's first byte from 80 hex up decides.
namespace {

std::string U(char32_t c) { return Utf8Of(c); }

// The letter's plain letter and combining mark, as some systems write it.
std::string Nfd(const Decomposed& d) { return std::string(1, d.Base) + U(d.Mark); }

const std::string kBom = "\xef\xbb\xbf";
const std::string kSub = "\x1a";
const std::string kTilde = U(0x0303);

struct CodeCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Results;  // as in ScanCase
  TextCode Code;                     // what the text is taken for
  bool TwoCodes = false;             // UTF-8 in a text of one byte per character: no other form
};

std::vector<CodeCase> CodeCases() {
  const TextCode none = TextCode::Undecided, cp = TextCode::CodePage850, utf = TextCode::Utf8,
                 win = TextCode::Windows1252;
  const std::string issue =
      "Aten" + U(0xe7) + U(0xe3) + "o: a a" + U(0xe7) + U(0xe3) + "o " + U(0xe9) + " dif" + U(0xed) + "cil\n";
  const std::vector<std::string> issueWords = {"ATENCAO", "A", "ACAO", "E", "DIFICIL", ""};
  return {
      // Which code the text is in.
      {"AsciiStaysUndecided", "O gato\r\n", {"O", "GATO", ""}, none},
      {"IssueSentence", issue, issueWords, utf},
      {"IssueSentenceInCodePage850", CodePage850Form(issue), issueWords, cp},
      {"CodePage850LetterBeforePlainLetter", "a" + B(0x87) + B(0xc6) + "o", {"ACAO", ""}, cp},
      {"ByteOrderMarkFirst", kBom + "ab " + U(0xe7), {"AB", "C", ""}, utf},
      {"ByteOrderMarkSeparates", "ab" + kBom + "cd", {"AB", "CD", ""}, utf},
      {"ThreeByteCharacterFirst", "x" + U(0x20ac) + "y a" + B(0x87) + "b", {"X", "Y", "A", "B", ""}, utf},
      {"FourByteCharacterFirst", "x" + U(0x1f600) + "y", {"X", "Y", ""}, utf},
      {"LaterCodePage850BytesAreStrays", U(0xe7) + " a" + B(0x87) + B(0xc6) + "o", {"C", "A", "O", ""}, utf},
      {"ValidSequenceEndsTheText", "ab " + U(0x20ac), {"AB", ""}, utf},
      {"OverlongFirst",
       "a\xc0\x80"
       "b",
       {"A", "CB", ""},
       cp},
      {"OverlongThreeBytesFirst", "x\xe0\x80\x80y", {"XOCCY", ""}, cp},
      {"SurrogateFirst", "x\xed\xa0\x80y", {"X", "ACY", ""}, cp},
      {"AboveLastCharacterFirst", "x\xf4\x90\x80\x80y", {"X", "ECCY", ""}, cp},
      {"LeadF5First", "x\xf5\x80\x80\x80y", {"X", "CCCY", ""}, cp},
      {"StrayContinuationFirst",
       "a\x80"
       "b " +
           U(0xe8),
       {"ACB", ""},
       cp},
      {"CutByTheEndOfTheText", "ab \xc3", {"AB", ""}, cp},
      {"CutBy26", "ab \xe2\x82" + kSub + "cd", {"AB", "OE", "CD", ""}, cp},
      {"FirstSequenceCutAtBufferEnd", Blanks(kBuf - 1) + U(0xe7) + "a", {"CA", ""}, utf},
      {"ThreeBytesCutAtBufferEnd", Blanks(kBuf - 2) + U(0x20ac) + "x", {"X", ""}, utf},
      {"FourBytesCutAtBufferEnd", Blanks(kBuf - 3) + U(0x1f600) + "x", {"X", ""}, utf},
      {"CodePage850LetterAtBufferEnd", Blanks(kBuf - 1) + B(0x87) + "a", {"CA", ""}, cp},
      {"CodePage850LeadLikeByteAtBufferEnd", Blanks(kBuf - 1) + B(0xe4) + "a", {"OA", ""}, cp},
      // Code page 850 or Windows-1252: the letters beside plain ones weigh.
      {"IssueSentenceInWindows1252", WindowsFormOf(CodePage850Form(issue)), issueWords, win},
      {"WindowsOnlyLetter", "a" + B(0xe7) + "a", {"ACA", ""}, win},
      {"CodePageOnlyLetter", "a" + B(0x87) + "a", {"ACA", ""}, cp},
      {"EvenWeightStaysCodePage850", "a" + B(0x87) + "a e" + B(0xe7) + "e", {"ACA", "E", "E", ""}, cp},
      {"SharedBytesNextToLowerCase",
       "p" + B(0xe9) + " l" + B(0xe0) + " m" + B(0xe2) + "e",
       {"PE", "LA", "MAE", ""},
       win},
      {"SharedBytesNextToUpperCase",
       "P" + B(0xe9) + " L" + B(0xe0) + " M" + B(0xe2) + "E",
       {"PU", "LO", "MOE", ""},
       cp},
      {"SharedByteBeforeLowerCase", "X" + B(0xe9) + "x", {"XEX", ""}, win},
      {"CapitalCWithCedillaWeighsNothing", "A" + B(0xc7) + "O", {"AAO", ""}, cp},
      {"WindowsCapitals", "A" + B(0xc7) + B(0xc3) + "O", {"ACAO", ""}, win},
      {"CodePageCapitals", "A" + B(0x80) + B(0xc7) + "O", {"ACAO", ""}, cp},
      {"BoxDrawingWeighsNothing",
       B(0xc9) + std::string(40, '\xcd') + B(0xbb) + "\r\n" + B(0xba) + " cora" + B(0x87) + B(0xc6) + "o " + B(0xba),
       {"CORACAO", ""},
       cp},
      {"WindowsQuotes", "\x93Ol" + B(0xe1) + "\x94 disse", {"OLA", "DISSE", ""}, win},
      {"WindowsEllipsis", "fim\x85 x", {"FIM", "X", ""}, win},
      {"AccentedWordOfItsOwn", "a " + B(0xe9) + " b", {"A", "E", "B", ""}, win},
      {"CapitalAccentedWordOfItsOwn", B(0xc9) + " bom.", {"E", "BOM", ""}, win},
      {"DashBetweenBlanks", "a \x96 b", {"A", "B", ""}, win},
      {"WindowCutByTheTextsEnd", "x\x87 y caf" + B(0xe9) + " bel" + B(0xe9), {"X", "Y", "CAFE", "BELE", ""}, win},
      {"OnlyTheWindowWeighs",
       "x\x87 " + Blanks(4093) + "caf" + B(0xe9) + " bel" + B(0xe9),
       {"XC", "CAFU", "BELU", ""},
       cp},
      {"WordIntoUndecidedBlock",
       "go " + Letters(64) + B(0x87) + "a" + Blanks(200) + "end",
       {"GO", Upper(Letters(64)) + "CA", "END", ""},
       cp},
      {"WindowsLetterAtBufferEnd", Blanks(kBuf - 1) + B(0xe7) + "a", {"CA", ""}, win},
      {"WindowAcrossBuffers",
       Blanks(kBuf - 3) + "x\x87 caf" + B(0xe9) + " a" + B(0xe7) + "a",
       {"X", "CAFE", "ACA", ""},
       win},
      {"WindowsPunctuationSeparates",
       "a\x80"
       "b\x9f"
       "c" +
           B(0xe7) + " a" + B(0xe7) + B(0xe3) + "o",
       {"A", "B", "CC", "ACAO", ""},
       win},
      // UTF-16, told by its byte-order mark where the text begins.
      {"Utf16LittleEndian",
       "\xff\xfe" + Utf16Of("A" + U(0xe7) + U(0xe3) + "o " + U(0xe9), false),
       {"ACAO", "E", ""},
       utf},
      {"Utf16BigEndian", "\xfe\xff" + Utf16Of("A" + U(0xe7) + U(0xe3) + "o " + U(0xe9), true), {"ACAO", "E", ""}, utf},
      {"Utf16MarkOnly", "\xff\xfe", {""}, utf},
      {"Utf16OddLastByte", "\xff\xfe" + Utf16Of("ab", false) + "c", {"AB", ""}, utf},
      {"Utf16OddByteBehindLetter", "\xff\xfe" + Utf16Of("a", false) + "b", {"A", ""}, utf},
      {"Utf16LoneSurrogates",
       std::string("\xfe\xff\x00"
                   "a\xd8\x00\x00"
                   "b\xdc\x00\x00"
                   "c\xd8\x00",
                   14),
       {"A", "B", "C", ""},
       utf},
      {"Utf16SurrogatePairSeparates", "\xff\xfe" + Utf16Of("a" + U(0x1f600) + "b", false), {"A", "B", ""}, utf},
      {"Utf16Unit26", "\xff\xfe" + Utf16Of("ab" + kSub + "cd", false), {"AB", "CD", ""}, utf},
      {"Utf16Decomposed", "\xff\xfe" + Utf16Of("Atenc" + U(0x0327) + "a" + kTilde + "o", false), {"ATENCAO", ""}, utf},
      {"MarkLaterIsNoMark",
       "ab\xff\xfe"
       "cd",
       {"AB", "CD", ""},
       cp},
      {"HalfAMark", "\xff", {""}, cp},
      // Reading a UTF-8 text.
      // A stray byte is the Windows-1252 byte it would be: a letter of the
      // 26 (C3, E2, ED, C1) or one separator.
      {"StraysAsWindows1252",
       U(0xe7) + " x\x80y x\xc3y x\xe2\x82y x\xf0\x9f\x98y x\xffy x\xed\xa0\x80y",
       {"C", "X", "Y", "XAY", "XA", "Y", "X", "Y", "X", "Y", "XI", "Y", ""},
       utf},
      {"OverlongLeadAsWindows1252", U(0xe7) + " x\xc1\x81y", {"C", "XA", "Y", ""}, utf},
      {"SequenceCutBy26", U(0xe7) + " x\xc3" + kSub + "y", {"C", "XA", "Y", ""}, utf},
      {"StrayLetterBeforeSequence",
       U(0xe7) + " x\xe9" + U(0xe7) + "y x\xe3" + U(0x20ac) + "y",
       {"C", "XECY", "XA", "Y", ""},
       utf},
      {"Windows1252LinePastedInUtf8",
       "conte" + U(0xfa) + "do\ndispon\xedvel, n\xe3o\n" + U(0xe1) + "gua",
       {"CONTEUDO", "DISPONIVEL", "NAO", "AGUA", ""},
       utf},
      // In code page 850 and Windows-1252 a UTF-8 letter of the 26 is that
      // letter, and a combining mark that joins the plain letter before it
      // makes it; UTF-8's other characters of Latin-1 and of three bytes or
      // more separate, other sequences are their bytes.
      {"Utf8LinePastedInCodePage850",
       "a\x87\xc6o\nconte" + U(0xfa) + "do e a" + kTilde + "o " + U(0xe8) + "x\xc3\x87\xc3",
       {"ACAO", "CONTEUDO", "E", "AO", "XC", ""},
       cp,
       true},
      {"Utf8LinePastedInWindows1252",
       "a\xe7\xe3o informa\xe7\xf5"
       "es\nconte" +
           U(0xfa) + "do, n\xc3o " + U(0xe8) + "x",
       {"ACAO", "INFORMACOES", "CONTEUDO", "NAO", "X", ""},
       win,
       true},
      // A mark that joins no letter is read a byte at a time, as other
      // sequences of two bytes beyond Latin-1 are (C6 AF is "ã»").
      {"MarkAfterAccentedByte", "a\x87\xc6o x\x87" + kTilde + "y", {"ACAO", "XC", "AY", ""}, cp, true},
      {"BeyondLatin1AreBytes",
       "a\x87\xc6o \xaeirm\xc6\xaf n" + U(0xba) + " 1" + U(0xa0) + "x",
       {"ACAO", "IRMA", "N", "X", ""},
       cp,
       true},
      {"OtherCharactersSeparate",
       "a\x87\xc6o x" + U(0x2026) + "y" + U(0x20ac) + "z" + U(0x1f600) + "w",
       {"ACAO", "X", "Y", "Z", "W", ""},
       cp,
       true},
      {"BrokenSequencesAreBytes", "a\x87\xc6o x\xe2\x80y \xe0\x80\x80", {"ACAO", "XOCY", "OCC", ""}, cp, true},
      {"LetterCutByBufferEnd", "a\x87\xc6o" + Blanks(kBuf - 5) + U(0xe1) + "gua", {"ACAO", "AGUA", ""}, cp, true},
      // UTF-16 without a mark, from the zero bytes of its units.
      {"Utf16LittleEndianWithoutMark",
       Utf16Of("Ol" + U(0xe1) + ", " + U(0xe7) + U(0xe9) + " " + U(0x20ac) + " fim", false),
       {"OLA", "CE", "FIM", ""},
       utf},
      {"Utf16BigEndianWithoutMark",
       Utf16Of("Ol" + U(0xe1) + U(0x201c) + " ab" + kSub + "cd", true),
       {"OLA", "AB", "CD", ""},
       utf},
      {"Utf16OneUnitWithoutMark", Utf16Of(U(0xe9), false), {"E", ""}, utf},
      // Zero bytes that make no UTF-16: units of four bytes, zeros at both
      // sides, too few units of text.
      {"ZeroBytesOfWiderUnits", std::string("a\0\0\0b\0\0\0c\xe9", 10), {"A", "B", "CE", ""}, win},
      {"ZeroBytesAtBothSides", std::string("a\0\0bc\x87", 6), {"A", "BCC", ""}, cp},
      {"ZeroBytesOfControls", std::string("a\0\x01\0\x02\0c\x87", 8), {"A", "CC", ""}, cp},
      {"NonPortugueseLettersSeparate",
       "r" + U(0xe8) + "ves ma" + U(0xf1) + "ana m" + U(0xf6) + "we",
       {"R", "VES", "MA", "ANA", "M", "WE", ""},
       utf},
      {"QuotesAndEuroSeparate", U(0x201c) + "a" + U(0x201d) + U(0x20ac) + "b", {"A", "B", ""}, utf},
      {"MarkMakesALetterOnlyWithItsBase",
       "a" + kTilde + "o a" + U(0x0327) + "a" + kTilde + "o",
       {"AO", "A", "AO", ""},
       utf},
      {"DecomposedWord", "Atenc" + U(0x0327) + "a" + kTilde + "o", {"ATENCAO", ""}, utf},
      {"MarkThatMakesNoLetterSeparates",
       "x" + kTilde + "y e" + U(0x0308) + "b a" + U(0x0304) + "b",
       {"X", "Y", "E", "B", "A", "B", ""},
       utf},
      // As its plain letter and a separator, where code page 850 gives only
      // the separator: only the 26 letters read alike in both forms.
      {"DecomposedNTilde", "man" + kTilde + "ana", {"MAN", "ANA", ""}, utf},
      {"MarkAtTheStart", kTilde + "ab", {"AB", ""}, utf},
      {"MarkAfterBlank", "a " + U(0x0301) + "b", {"A", "B", ""}, utf},
      {"MarkAfterDigit", "a1" + U(0x0301) + "b", {"A1", "B", ""}, utf},
      {"MarkAfterUnderscore", "a_" + U(0x0301) + "b", {"A_", "B", ""}, utf},
      {"TwoMarksAfterLetter", "a" + kTilde + kTilde + "b", {"A", "B", ""}, utf},
      {"MarkAfterComposedLetter", U(0xe3) + kTilde + "b", {"A", "B", ""}, utf},
      {"MarkAfterStray", U(0xe7) + " a\x80" + kTilde + "b", {"C", "A", "B", ""}, utf},
      {"Cut300TwoByteLetters",
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += U(0xe3);
         return s + " bc";
       }(),
       {std::string(255, 'A'), "BC", ""},
       utf},
      {"Cut300Decomposed",
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "a" + kTilde;
         return s + " bc";
       }(),
       {std::string(255, 'A'), "BC", ""},
       utf},
      {"Cut254ThenTwoByteLetters",
       Letters(254) + U(0xe3) + U(0xe3) + " bc",
       {Upper(Letters(254)) + "A", "BC", ""},
       utf},
      {"CutMarkAfterDroppedLetter",
       U(0xe7) + " " + Letters(255) + "a" + kTilde + "x bc",
       {"C", Upper(Letters(255)), "BC", ""},
       utf},
      // Byte 26 and the end of the text with letters of two bytes.
      {"TwoByteLetterBefore26", U(0xe3) + kSub + "bc", {"A", "BC", ""}, utf},
      {"TwoByteLetterBeforeFinal26", U(0xe7) + kSub, {"C", ""}, utf},
      {"TwoByteLetterLast", "ab " + U(0xe7), {"AB", "C", ""}, utf},
      {"OnlyATwoByteLetter", U(0xe7), {"C", ""}, utf},
      {"LastLineTwoByteLetter", "ab\r\n" + U(0xe7), {"AB", "C", ""}, utf},
      {"DecomposedLetterLast", "ab a" + kTilde, {"AB", "A", ""}, utf},
      {"DecomposedLetterBefore26", "a" + kTilde + kSub + "bc", {"A", "BC", ""}, utf},
      {"WordEndedBy26AfterTwoByteLetter", "a" + U(0xe7) + kSub + "cd", {"AC", "CD", ""}, utf},
      {"Leading26ThenTwoByteLetter", kSub + U(0xe3) + "b cd", {"AB", "CD", ""}, utf},
      {"TwoByteLetterThenTwo26", U(0xe3) + kSub + kSub + "b", {"A", "B", ""}, utf},
      {"Two26ThenTwoByteLetter", kSub + kSub + U(0xe7), {"", "C", ""}, utf},
      {"SeparatorCharacterBefore26", U(0xe7) + " " + U(0x20ac) + kSub + "ab", {"C", "", "AB", ""}, utf},
      {"StrayBefore26", U(0xe7) + " \x80" + kSub + "ab", {"C", "", "AB", ""}, utf},
      // Across a refill of the buffer, once the code is known.
      {"TwoByteLetterAcrossBuffers", U(0xe9) + " " + Blanks(kBuf - 5) + "a" + U(0xe7) + "o", {"E", "ACO", ""}, utf},
      {"MarkCutAtBufferEnd", U(0xe9) + " " + Blanks(kBuf - 6) + "na" + kTilde + "o", {"E", "NAO", ""}, utf},
      {"MarkAtNextBufferStart", U(0xe9) + " " + Blanks(kBuf - 5) + "na" + kTilde + "o", {"E", "NAO", ""}, utf},
      {"SeparatorCutAtBufferEnd", U(0xe9) + " " + Blanks(kBuf - 5) + "a" + U(0x20ac) + "b", {"E", "A", "B", ""}, utf},
      // Against the edges of the reader's windows (see the cases above).
      {"SixteenLettersThenTwoByteLetter",
       "go " + Letters(16) + U(0xe7) + "x y" + Blanks(40) + "end",
       {"GO", Upper(Letters(16)) + "CX", "Y", "END", ""},
       utf},
      {"FifteenLettersThenTwoByteLetter",
       "go " + Letters(15) + U(0xe7) + " y" + Blanks(40) + "end",
       {"GO", Upper(Letters(15)) + "C", "Y", "END", ""},
       utf},
      {"TwoByteLetterAcrossWindows",
       "go " + Blanks(14) + "a" + U(0xe7) + "o" + Blanks(40) + "end",
       {"GO", "ACO", "END", ""},
       utf},
      {"MarkAtWindowStart",
       "go " + Letters(15) + "a" + kTilde + "b" + Blanks(40) + "end",
       {"GO", Upper(Letters(15)) + "AB", "END", ""},
       utf},
      {"SeparatorCharacterInWindow",
       "go ab" + U(0x20ac) + "cd" + Blanks(40) + "end",
       {"GO", "AB", "CD", "END", ""},
       utf},
      {"TwoByteLetterBeginsWordInWindow", "go " + U(0xc1) + "gua" + Blanks(40) + "end", {"GO", "AGUA", "END", ""}, utf},
      {"DecomposedInWindow", "go a" + kTilde + "o" + Blanks(40) + "end", {"GO", "AO", "END", ""}, utf},
      // Where a long word leaves the windows for the byte-by-byte way, with
      // sixteen bytes and with eight to a window.
      {"MarkWhereSixteenByteWindowsEnd",
       "go " + Letters(239) + "a" + kTilde + "b" + Blanks(40) + "end",
       {"GO", Upper(Letters(239)) + "AB", "END", ""},
       utf},
      {"MarkWhereEightByteWindowsEnd",
       "go " + Letters(247) + "a" + kTilde + "b" + Blanks(40) + "end",
       {"GO", Upper(Letters(247)) + "AB", "END", ""},
       utf},
  };
}

class CodeTest : public ScratchTest, public ::testing::WithParamInterface<CodeCase> {};

void ExpectWords(TextInput& in, const std::vector<std::string>& results) {
  BoundedString word;
  for (size_t call = 0; call < results.size() + 2; ++call) {
    const std::string& want = call < results.size() ? results[call] : std::string();
    SCOPED_TRACE("call " + std::to_string(call + 1));
    AssignString(word, "STALE");
    bool got = ReadWord(in, word);
    EXPECT_EQ(got, !want.empty());
    EXPECT_EQ(std::string(View(word)), want);
  }
}

TEST_P(CodeTest, DeliversWordsThenFalse) {
  const CodeCase& c = GetParam();
  std::string path = WriteFile("input.txt", c.Bytes);
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  ExpectWords(*in, c.Results);
  EXPECT_EQ(static_cast<int>(in->Code), static_cast<int>(c.Code));
  CloseText(*in);
}

// Typed text is not waited for: the window is the rest of the line being
// read, where a file's goes on into the lines behind it.
TEST_F(ScanBytesTest, TypedLineIsTheWindow) {
  std::string path = WriteFile("typed.txt",
                               "a\x87"
                               "a\ncaf\xe9s a\xe7\xe3o\n");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  ExpectWords(*in, {"A", "A", "CAFES", "ACAO", ""});
  EXPECT_EQ(static_cast<int>(in->Code), static_cast<int>(TextCode::Windows1252));
  CloseText(*in);
  OpenText(*in, MakeString(path));
  ASSERT_TRUE(FillText(*in));
  in->FromTerminal = true;  // as the line had been typed, with the next one behind it
  EXPECT_EQ(LookAheadInLine(*in, 4096), 4u);
  BoundedString word;
  for (const char* want : {"ACA", "CAFUS"}) {
    ASSERT_TRUE(ReadWord(*in, word));
    EXPECT_EQ(std::string(View(word)), want);
  }
  EXPECT_EQ(static_cast<int>(in->Code), static_cast<int>(TextCode::CodePage850));
  CloseText(*in);
}

// Each UTF-8 text given as UTF-16 in either order reads alike, and each
// code page 850 text given as Windows-1252.
TEST_P(CodeTest, OtherFormsReadAlike) {
  const CodeCase& c = GetParam();
  struct Form {
    const char* Name;
    std::string Bytes;
    Encoding Given;
  };
  std::vector<Form> forms;
  if (c.TwoCodes) return;
  if (c.Code == TextCode::Utf8 && !c.Bytes.starts_with("\xff") && !c.Bytes.starts_with("\xfe") &&
      c.Bytes.find('\0') == std::string::npos) {
    forms = {{"UTF-16LE", Utf16Of(c.Bytes, false), Encoding::Utf16Little},
             {"UTF-16BE", Utf16Of(c.Bytes, true), Encoding::Utf16Big},
             {"UTF-16, no mark", Utf16Of(c.Bytes, true), Encoding::Utf16}};
  } else if (c.Code == TextCode::CodePage850) {
    forms = {{"Windows-1252", WindowsFormOf(c.Bytes), Encoding::Windows1252}};
  }
  for (const Form& f : forms) {
    SCOPED_TRACE(f.Name);
    std::string path = WriteFile("input.txt", f.Bytes);
    auto in = NewInput();
    ReadTextsAs(f.Given);
    OpenText(*in, MakeString(path));
    ReadTextsAs(Encoding::Chosen);
    ExpectWords(*in, c.Results);
    CloseText(*in);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, CodeTest, ::testing::ValuesIn(CodeCases()),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.Name); });

// Mac Roman, given by name, folds its own bytes of the 26; UTF-8 in it is
// its bytes.
TEST_F(ScanBytesTest, MacRomanIsReadWhenGiven) {
  std::string path = WriteFile(
      "mac.txt", "\xe5ngela a\x8d\x8bo \xcc\xcd \xe7\xe6\xea\xee\xf2 p\xc3\xa7o " + Blanks(200) + "\x9c\x9fltimo");
  auto in = NewInput();
  ReadTextsAs(Encoding::MacRoman);
  OpenText(*in, MakeString(path));
  ReadTextsAs(Encoding::Chosen);
  ExpectWords(*in, {"ANGELA", "ACAO", "AO", "AEIOU", "P", "O", "UULTIMO", ""});
  CloseText(*in);
}

// A code page 850 text read as such however its bytes would pass for UTF-8.
TEST_F(ScanBytesTest, CodePage850CanBeChosenBeforeReading) {
  std::string path = WriteFile("cp850.txt", "a" + U(0xe7) + U(0xe3) + "o p\x87o");
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  in->Code = TextCode::CodePage850;
  ExpectWords(*in, {"ACAO", "PCO", ""});  // 87 is c cedilla, where UTF-8 would separate
  CloseText(*in);
}

// Each of the 26 letters, composed and decomposed, at the start of a word
// and inside one: L x L y CR LF.
TEST_F(ScanBytesTest, TwentySixLettersInBothForms) {
  for (const Decomposed& d : kDecomposed) {
    std::string plain = Upper(std::string(1, d.Base));
    for (const std::string& l : {U(d.Letter), Nfd(d)}) {
      SCOPED_TRACE("letter U+" + std::to_string(static_cast<unsigned>(d.Letter)) + " in " + std::to_string(l.size()) +
                   " bytes");
      std::string path = WriteFile("letter.txt", l + "x" + l + "y\r\n");
      auto in = NewInput();
      OpenText(*in, MakeString(path));
      ExpectWords(*in, {plain + "X" + plain + "Y", ""});
      EXPECT_EQ(static_cast<int>(in->Code), static_cast<int>(TextCode::Utf8));
      CloseText(*in);
    }
  }
}

// Each of the six marks after each plain letter, a digit, '_' and a blank:
// passed over only where letter and mark make one of the 26, a separator
// everywhere else.
TEST_F(ScanBytesTest, EveryMarkAfterEveryPlainCharacter) {
  std::string bases = "0_ ";
  for (char c = 'a'; c <= 'z'; ++c) bases += {c, static_cast<char>(c - 0x20)};
  for (char32_t mark : {0x0300, 0x0301, 0x0302, 0x0303, 0x0308, 0x0327}) {
    SCOPED_TRACE("mark U+" + std::to_string(static_cast<unsigned>(mark)));
    std::string text = U(0xe7) + "\r\n";  // decides UTF-8
    std::vector<std::string> want = {"C"};
    for (char base : bases) {
      bool composes = false;
      for (const Decomposed& d : kDecomposed) composes = composes || (d.Base == base && d.Mark == mark);
      text += "x" + std::string(1, base) + U(mark) + "b ";
      std::string plain = base == ' ' ? "" : Upper(std::string(1, base));
      if (composes) {
        want.push_back("X" + plain + "B");
      } else {
        want.insert(want.end(), {"X" + plain, "B"});
      }
    }
    want.push_back("");
    std::string path = WriteFile("marks.txt", text);
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    ExpectWords(*in, want);
    CloseText(*in);
  }
}

// Every character of two bytes but the 26, and some of three and four:
// one separator each, whatever its bytes.
TEST_F(ScanBytesTest, EveryOtherCharacterSeparates) {
  std::vector<char32_t> others;
  for (char32_t c = 0x80; c < 0x800; ++c) {
    bool letter = false;
    for (const Decomposed& d : kDecomposed) letter = letter || d.Letter == c;
    if (!letter) others.push_back(c);
  }
  for (char32_t c : {0x800, 0xfeff, 0x20ac, 0x201c, 0xfffd, 0xffff, 0x10000, 0x1f600, 0x10ffff}) others.push_back(c);
  std::string text;
  std::vector<std::string> want;
  for (char32_t c : others) {
    text += "x" + U(c) + "y ";
    want.insert(want.end(), {"X", "Y"});
  }
  want.push_back("");
  std::string path = WriteFile("others.txt", text);
  auto in = NewInput();
  OpenText(*in, MakeString(path));
  ExpectWords(*in, want);
  CloseText(*in);
}

// Random texts of letters in both forms, lone marks, other characters,
// strays and 26s, against their code page 850 form, sized to end near
// buffer boundaries.
TEST_F(ScanBytesTest, AgreesWithCodePage850FormOnRandomTexts) {
  std::vector<std::string> pieces = {"a",     "B",    "z",       "1",        "_",    " ",       "\r\n",
                                     kSub,    "\x80", "\xc3",    "\xe2\x82", kBom,   U(0x20ac), U(0xe8),
                                     U(0xf1), kTilde, U(0x0301), U(0x0304),  "\xff", "."};
  for (const Decomposed& d : kDecomposed) pieces.insert(pieces.end(), {U(d.Letter), Nfd(d)});
  Lcg r{850};
  for (int round = 0; round < 44; ++round) {
    size_t size = kRandomSizes[round % std::size(kRandomSizes)];
    std::string bytes = round % 4 == 0 ? "" : U(0xe7);  // now and then the first piece decides
    while (bytes.size() < size) {
      if (r.Below(50) == 0) {
        for (size_t n = r.Below(200); n > 0; --n) bytes += U(0xe3);  // a word to cut
      } else {
        bytes += pieces[r.Below(pieces.size())];
      }
    }
    bytes.resize(size);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");

    std::string path = WriteFile("random.txt", bytes);
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    ReadAlongPlainRules(*in, CodePage850Form(bytes));
    CloseText(*in);
  }
}

// A pipe giving one byte per read: the code is decided and the characters
// read as from a file, and nothing is waited for past the character that
// ends a word.
TEST_F(ScanBytesTest, PipeGivingOneByteAtATime) {
  const std::string utf8 = "Aten" + U(0xe7) + U(0xe3) + "o: a" + kTilde + "o " + U(0x20ac) + U(0x1f600) + " fim\n";
  const std::vector<std::string> words = {"ATENCAO", "AO", "FIM", ""};
  // The letters that speak for Windows-1252 come behind one that speaks for
  // code page 850: the whole window is waited for.
  const std::string late = "x\x87 " + Blanks(3000) + "caf\xe9 a\xe7\xe3o\n";
  struct Piped {
    const char* Name;
    std::string Text;
    std::vector<std::string> Words;
    TextCode Code;
  };
  for (const Piped& p : {
           Piped{"UTF-8", utf8, words, TextCode::Utf8},
           Piped{"code page 850", CodePage850Form(utf8), words, TextCode::CodePage850},
           Piped{"Windows-1252", WindowsFormOf(CodePage850Form(utf8)), words, TextCode::Windows1252},
           Piped{"UTF-16", "\xff\xfe" + Utf16Of(utf8, false), words, TextCode::Utf8},
           Piped{"deciding late", late, {"X", "CAFE", "ACAO", ""}, TextCode::Windows1252},
       }) {
    SCOPED_TRACE(p.Name);
    Trickle t;
    StartTrickle(t, p.Text);
    auto in = NewInput();
    OpenTrickle(*in, t);
    ExpectWords(*in, p.Words);
    EXPECT_EQ(static_cast<int>(in->Code), static_cast<int>(p.Code));
    CloseText(*in);
    StopTrickle(t);
  }
  // The writer holds the byte after the blank until released. (Code page
  // 850 and Windows-1252 are told apart over a window, which is waited for.)
  struct Held {
    std::string Text;
    std::string First;
    size_t Hold;  // bytes given before the writer waits: up to the blank's
  };
  const std::string utf16 = "\xff\xfe" + Utf16Of("x" + U(0xe7) + " yz", false);
  for (const Held& h :
       {Held{"x" + U(0xe7) + " yz", "XC", 4}, Held{"x" + U(0x20ac) + " yz", "X", 5}, Held{utf16, "XC", 8}}) {
    SCOPED_TRACE(h.First + " from " + Hex(h.Text));
    Trickle t;
    StartTrickle(t, h.Text, h.Hold);
    auto in = NewInput();
    OpenTrickle(*in, t);
    BoundedString word;
    EXPECT_TRUE(ReadWord(*in, word));
    EXPECT_EQ(std::string(View(word)), h.First);
    EXPECT_EQ(in->Len - in->Pos, 0u) << "read past the blank that ends the word";
    t.Released = true;
    EXPECT_TRUE(ReadWord(*in, word));
    EXPECT_EQ(std::string(View(word)), "YZ");
    CloseText(*in);
    StopTrickle(t);
  }
}

}  // namespace

// The reader's blocks of 64 bytes: byte 26 at every offset of a block, and
// words across the ends of blocks and of the buffer, in each code. Every
// text is read beside the plain rules over its code page 850 form.
namespace {

constexpr size_t kBlockBytes = 64;

// How a text's code comes about, and an accented letter and a separator
// from 80 hex up in it.
struct CodeOfText {
  const char* Name;
  std::string Decider;  // a first line that decides the code, or none
  std::string Accented;
  std::string HighSeparator;
};

const CodeOfText kCodesOfTexts[] = {
    {"Ascii", "", "c", "."},
    {"CodePage850", "\x87\n", "\x87", "\xae"},
    {"Utf8", U(0xe7) + "\n", U(0xe7), U(0x20ac)},
    // Decided in the block where the reader meets the first of them.
    {"CodePage850DecidedLate", "", "\x87", "\xae"},
    {"Utf8DecidedLate", "", U(0xe7), U(0x20ac)},
};

class BlockTest : public ScratchTest, public ::testing::WithParamInterface<CodeOfText> {
 protected:
  void ReadAlongRules(const std::string& text) {
    std::string path = WriteFile("block.txt", text);
    auto in = NewInput();
    OpenText(*in, MakeString(path));
    ReadAlongPlainRules(*in, CodePage850Form(text));
    CloseText(*in);
  }
};

// What stands before the 26, which is o bytes from where a call begins.
enum Before26 {
  kWord,
  kLetter,
  kSeparators,
  kDigit,
  kAccentedLetter,
  kHighSeparator,
  kWordWithAccentedLetter,
  kWordEndingInAccentedLetter,
  kKindsBefore26
};

// The bytes before the 26; false where o is too short for them.
bool Before(Before26 kind, const CodeOfText& code, size_t o, std::string& bytes) {
  const std::string& l = code.Accented;
  const std::string& s = code.HighSeparator;
  size_t needs[kKindsBefore26] = {0, 1, 0, 1, l.size(), s.size(), l.size() + 1, l.size()};
  if (o < needs[kind]) return false;
  switch (kind) {
    case kWord: bytes = Letters(o); break;
    case kLetter: bytes = Blanks(o - 1) + "x"; break;
    case kSeparators: bytes = Blanks(o); break;
    case kDigit: bytes = Blanks(o - 1) + "7"; break;
    case kAccentedLetter: bytes = Blanks(o - l.size()) + l; break;
    case kHighSeparator: bytes = Blanks(o - s.size()) + s; break;
    case kWordWithAccentedLetter: bytes = "a" + l + Letters(o - l.size() - 1); break;
    default: bytes = Letters(o - l.size()) + l; break;
  }
  return true;
}

// A 26 at every offset of the first blocks and the look before them, behind
// each kind of byte, followed by a word, a second 26 or a blank.
TEST_P(BlockTest, Byte26AtEveryOffset) {
  const CodeOfText& code = GetParam();
  for (int kind = 0; kind < kKindsBefore26; ++kind) {
    for (size_t o = 0; o <= 2 * kBlockBytes + 4; ++o) {
      std::string before;
      if (!Before(static_cast<Before26>(kind), code, o, before)) continue;
      for (const std::string& behind : {std::string("bc"), kSub + "bc", std::string(" bc")}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + ", 26 at " + std::to_string(o) + ", then " +
                     std::to_string(behind.size()) + " bytes");
        ReadAlongRules(code.Decider + before + kSub + behind + Blanks(2 * kBlockBytes + 10) + "fim");
      }
    }
  }
}

// Words of many lengths, plain and with accented letters, starting at every
// offset of the block where their call begins.
TEST_P(BlockTest, WordsAcrossBlockEnds) {
  const CodeOfText& code = GetParam();
  const size_t lengths[] = {1,  2,  7,  8,   9,   15,  16,  17,  30,  31,  32,  33,  34,  62,  63,  64,  65, 66,
                            95, 96, 97, 127, 128, 129, 130, 190, 191, 192, 193, 200, 254, 255, 256, 257, 300};
  std::string text = code.Decider;
  for (size_t start = 0; start <= kBlockBytes + 8; ++start) {
    for (size_t n : lengths) {
      // The blank in front ends the word before, so the call begins at the
      // blanks that follow it.
      text += " " + Blanks(start) + Letters(n);
      text += " " + Blanks(start) + Letters(n / 2) + code.Accented + Letters(n - n / 2);
      text += " " + Blanks(start) + code.Accented + Letters(n) + code.Accented + code.Accented + "9_";
      text += " " + Blanks(start) + Letters(n) + code.HighSeparator + "x";
    }
  }
  ReadAlongRules(text + Blanks(2 * kBlockBytes + 10) + "fim");
}

// Every byte value inside words and in front of them, where the first look
// and the blocks meet it.
TEST_P(BlockTest, EveryByteInWords) {
  const CodeOfText& code = GetParam();
  std::string text = code.Decider;
  for (int value = 0; value < 256; ++value) {
    std::string b(1, static_cast<char>(value));
    text += "x" + b + "y " + b + "z " + Letters(40) + b + b + "w, " + Letters(70) + b + "v\r\n";
  }
  ReadAlongRules(text + Blanks(2 * kBlockBytes + 10) + "fim");
}

// Words and 26s at each distance from the end of the 64 KiB buffer where the
// blocks give way to the careful way.
TEST_P(BlockTest, WordsAcrossBufferEnds) {
  const CodeOfText& code = GetParam();
  std::vector<size_t> distances;
  for (size_t d = 0; d <= 8; ++d) distances.push_back(d);
  for (size_t d = 56; d <= 72; ++d) distances.push_back(d);
  for (size_t d = 120; d <= 200; ++d) distances.push_back(d);
  const std::string piece =
      Letters(40) + code.Accented + Letters(100) + " x" + kSub + "bc " + code.HighSeparator + kSub + "d";
  std::string text = code.Decider;
  for (size_t i = 0; i < distances.size(); ++i) {
    // The piece's first byte distances[i] bytes before the end of a buffer.
    text += Blanks((i + 1) * kBuf - distances[i] - text.size()) + piece;
  }
  ReadAlongRules(text);
}

INSTANTIATE_TEST_SUITE_P(Codes, BlockTest, ::testing::ValuesIn(kCodesOfTexts),
                         [](const ::testing::TestParamInfo<CodeOfText>& info) { return std::string(info.param.Name); });

}  // namespace

// Each test binary reads with the way it is built for, and the programs'
// reader with the widest way the machine has.
TEST(WayTest, ReadWordTakesTheWayBuiltFor) {
#if !defined(__SSE2__)
  EXPECT_EQ(static_cast<int>(ChosenWay()), static_cast<int>(Way::Portable));
#elif defined(WORDS_WITHOUT_AVX2)
  EXPECT_EQ(static_cast<int>(ChosenWay()), static_cast<int>(Way::Sse2));
#else
  bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  EXPECT_EQ(static_cast<int>(ChosenWay()), static_cast<int>(avx2 ? Way::Avx2 : Way::Sse2));
#endif
}
