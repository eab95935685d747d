// The run-time error numbers: the one list that raisers and --help take
// them from, held against --help and the manual pages' exit status, and
// their report.
#include "console/run_errors.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "console/command_line.h"
#include "console/report.h"  // internal: the report's text

namespace {

// The exit codes that are no run-time error: a normal end, no terminal or no
// output, a usage error, --help unwritten, Ctrl-C; and 202, the stack
// exhausted, which no routine of these programs can give.
const std::set<int> kOtherCodes = {0, 1, 64, 74, 202, 255};

// The numbers under the heading of the exit status: each stands alone on a
// ".B" line after a ".TP" line.
std::set<int> ManualExitCodes(const std::string& page, const std::string& heading) {
  std::ifstream in(std::string(WORDS_SOURCE_DIR) + "/man/" + page);
  EXPECT_TRUE(in.good()) << page;
  std::set<int> codes;
  std::string line;
  bool inside = false;
  bool item = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) inside = line == ".SH " + heading;
    if (!inside) continue;
    if (item && line.rfind(".B ", 0) == 0 && line.find_first_not_of("0123456789", 3) == std::string::npos) {
      codes.insert(std::stoi(line.substr(3)));
    }
    item = line.rfind(".TP", 0) == 0;
  }
  return codes;
}

TEST(RunErrors, AreTheManualPagesExitCodes) {
  std::set<int> expected = kOtherCodes;
  for (const RunErrorMeaning& e : kRunErrors) {
    EXPECT_EQ(kOtherCodes.count(e.Number), 0u) << e.Number;
    expected.insert(e.Number);
  }
  for (const char* page : {"wordcount.1", "wordview.1"}) {
    EXPECT_EQ(ManualExitCodes(page, "EXIT STATUS"), expected) << page;
    EXPECT_EQ(ManualExitCodes(std::string("pt_BR/") + page, "STATUS DE SAÍDA"), expected) << page;
  }
}

TEST(RunErrors, AreListedOnceInAscendingOrder) {
  for (size_t i = 1; i < std::size(kRunErrors); ++i) EXPECT_LT(kRunErrors[i - 1].Number, kRunErrors[i].Number);
}

// What --help writes, from a child that the option ends.
std::string HelpText() {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    char program[] = "wordcount", help[] = "--help";
    char* argv[] = {program, help, nullptr};
    ReadCommandLine(2, argv, "wordcount", "Counts the words of a text.\n");
    _exit(100);  // --help did not end the program
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return text;
}

// Every run-time error stands in --help's exit status, with its meaning,
// alone or within a range ("160 to 162 device errors") whose every number
// is one of the list that means the same.
TEST(RunErrors, AreAllInTheHelp) {
  std::string help = HelpText();
  size_t start = help.find("Exit status:\n");
  ASSERT_NE(start, std::string::npos) << help;
  std::set<int> all;
  for (const RunErrorMeaning& e : kRunErrors) all.insert(e.Number);
  std::istringstream lines(help.substr(start + 13));
  std::set<int> told;
  std::string line;
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream words(line);
    int first = 0;
    ASSERT_TRUE(words >> first) << line;
    int last = first;
    std::string to;
    if (line.find(" to ") != std::string::npos) {
      ASSERT_TRUE(words >> to >> last) << line;
    }
    std::string meaning;
    std::getline(words >> std::ws, meaning);
    if (first == last && kOtherCodes.count(first) > 0) continue;
    EXPECT_TRUE(all.count(first) > 0 && all.count(last) > 0) << line;
    for (const RunErrorMeaning& e : kRunErrors) {
      if (e.Number < first || e.Number > last) continue;
      EXPECT_EQ(meaning, e.Meaning) << e.Number;
      EXPECT_TRUE(told.insert(e.Number).second) << e.Number << " told twice";
    }
  }
  EXPECT_EQ(told, all);
}

TEST(RunErrors, ReportNamesNumberModuleAndLine) {
  struct Case {
    RunErrorNumber Number;
    const char* File;
    unsigned Line;
    bool LineFeedOnly;
    const char* Text;
  };
  const Case cases[] = {
      {kFileNotFound, "/src/programs/wordcount/main.cpp", 38, false, "Runtime error 002 at 0004:0026.\r\n"},
      {kFileNotFound, "programs/wordview/main.cpp", 26, true, "Runtime error 002 at 0005:001A.\n"},
      {kReadFault, "/a/b/scanner/scanner.cpp", 0x1234, false, "Runtime error 161 at 0002:1234.\r\n"},
      {kHeapExhausted, "/x/tree/tree.cpp", 0x1ffff, false, "Runtime error 203 at 0003:FFFF.\r\n"},
      {kWriteFault, "/x/console/console.cpp", 7, false, "Runtime error 160 at 0001:0007.\r\n"},
      {kDeviceError, "elsewhere.cpp", 9, false, "Runtime error 162 at 0000:0009.\r\n"},
  };
  for (const Case& c : cases) {
    Report r = MakeReport(c.Number, Where{c.File, c.Line}, c.LineFeedOnly);
    EXPECT_EQ(std::string(r.Text, r.Length), c.Text) << c.File;
  }
}

}  // namespace
