// Completing a typed file name against a scratch directory, and what Tab
// then leaves on the line: common prefixes, directories, hidden names, the
// cycle through several matches, the bell, and ~.
#include "console/completion.h"  // internal: the completion under test

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/home.h"            // internal: the home a name expands to
#include "console/tab_completion.h"  // internal: Tab on the typed line
#include "tests/unit/scratch.h"

namespace {

// ç, ã and ú all begin with the byte C3, so names that differ in ã and ú still agree in one byte
// more than they agree in characters.
const std::string kCedilla = "\xc3\xa7";
const std::string kATilde = "\xc3\xa3";
const std::string kUAcute = "\xc3\xba";

// Puts a result together as the line would show it: the first Keep bytes of typed stay and Tail
// replaces the rest. For "dir/no" with Keep 4 and the tail "not" it gives "dir/not". typed must be
// the text the completion was asked for, since Keep counts its bytes.
std::string TextOf(const Completion& c, std::string_view typed) {
  return std::string(typed.substr(0, c.Keep)) + std::string(c.Tail, c.TailLength);
}

// Fills the scratch directory with the names a test lists and builds typed paths into it, so that
// the tests can speak of bare names.
class CompletionTest : public ScratchTest {
 protected:
  // Names are made in the order given, so a directory is listed before the files in it. None may
  // be empty, as back() reads the last character.
  void Make(std::initializer_list<std::string> names) {
    for (const std::string& name : names) {
      // A final '/' asks for a directory; any other name becomes a file, whose content plays no
      // part in completion.
      if (name.back() == '/') {
        std::filesystem::create_directories(PathOf(name));
      } else {
        WriteFile(name, "x");
      }
    }
  }
  // The directory with its '/', as it is typed.
  std::string In(std::string_view rest = "") const { return dir_ + "/" + std::string(rest); }
};

// The matches are counted even where they add nothing: "n" fits three names that share only "n",
// and an empty name fits all four, which share no letter at all.
TEST_F(CompletionTest, LongestCommonPrefixOfTheMatches) {
  Make({"notas.txt", "notes.txt", "nada", "outro.txt"});
  const struct {
    std::string Typed;
    std::string Completed;
    int Matches;
  } cases[] = {
      {"no", "not", 2}, {"nota", "notas.txt", 1}, {"n", "n", 3}, {"", "", 4}, {"notas.txt", "notas.txt", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    std::string typed = In(c.Typed);
    Completion got = CompleteName(typed);
    ASSERT_TRUE(got.Found);
    EXPECT_EQ(got.Matches, c.Matches);
    // Keep covers the directory part alone; the whole last name comes from Tail, even the letters
    // already typed.
    EXPECT_EQ(got.Keep, In().size());
    EXPECT_EQ(TextOf(got, typed), In(c.Completed));
  }
}

// The slash depends on there being one match, not on the kind of the matches: pasta1/ and pasta2/
// are both directories, yet "pa" stops at "pasta". Once "textos/" has its slash, the next
// completion looks inside it.
TEST_F(CompletionTest, ADirectoryThatIsTheOnlyMatchGetsASlash) {
  Make({"textos/", "textos/a.txt", "tudo.txt", "sub/", "sub2.txt", "pasta1/", "pasta2/"});
  // A link to a directory has to gain the slash too, so its target's kind counts and not the
  // link's own.
  std::filesystem::create_directory_symlink(PathOf("textos"), PathOf("ligado"));
  const struct {
    std::string Typed;
    std::string Completed;
  } cases[] = {
      {"te", "textos/"}, {"textos", "textos/"},       {"li", "ligado/"}, {"tu", "tudo.txt"},
      {"su", "sub"},  // sub and sub2.txt: no slash yet
      {"pa", "pasta"},   {"textos/", "textos/a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    std::string typed = In(c.Typed);
    Completion got = CompleteName(typed);
    ASSERT_TRUE(got.Found);
    EXPECT_EQ(TextOf(got, typed), In(c.Completed));
  }
}

// An empty name passes over the hidden entries, so visivel.txt is the only match and is completed
// whole.
TEST_F(CompletionTest, HiddenNamesMatchOnlyATypedDot) {
  Make({".oculto", ".outro/", "visivel.txt"});
  Completion got = CompleteName(In());
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(got.Matches, 1);
  EXPECT_EQ(TextOf(got, In()), In("visivel.txt"));
  got = CompleteName(In(".o"));
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(TextOf(got, In(".o")), In(".o"));
  EXPECT_EQ(got.Matches, 2);
  got = CompleteName(In(".ou"));
  EXPECT_EQ(TextOf(got, In(".ou")), In(".outro/"));
  // . and .. are hidden names like the others.
  got = CompleteName(In("."));
  // The four are ".", "..", ".oculto" and ".outro".
  EXPECT_EQ(got.Matches, 4);
  got = CompleteName(In(".."));
  EXPECT_EQ(TextOf(got, In("..")), In("../"));
}

// The cases differ in why nothing fits: no such name, a typed name longer than the file's, a
// missing directory, a file used as a directory, an empty directory, and a hidden name typed
// without its dot. NextMatch must agree with CompleteName on each.
TEST_F(CompletionTest, NothingToCompleteIsNotFound) {
  Make({"a.txt", ".oculto", "arquivo/"});
  for (std::string typed : {In("b"), In("a.txtx"), In("semdir/a"), In("a.txt/"), In("arquivo/"), In("oc")}) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(CompleteName(typed).Found);
    EXPECT_FALSE(NextMatch(typed, "").Found);
  }
}

// Root reads any directory: then the case runs as nobody, in a child.
TEST_F(CompletionTest, AnUnreadableDirectoryIsNotFound) {
  Make({"fechado/", "fechado/a.txt"});
  ASSERT_EQ(chmod(PathOf("fechado").c_str(), 0), 0);
  // The scratch directory itself must stay open to nobody; otherwise the child would fail on the
  // way there and prove nothing about fechado.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // Giving up root cannot be undone, so only a child does it and the test process keeps its rights
  // for what follows.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    bool found = CompleteName(In("fechado/")).Found || CompleteName(In("fechado/a")).Found;
    // _exit leaves at once, without running the test program's own exit work a second time; the
    // result travels in the exit code.
    _exit(found ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: found in an unreadable directory; 2: could not become nobody";
  // Completing the name fechado needs only its parent directory to be readable, so it is still
  // found.
  EXPECT_TRUE(CompleteName(In("fe")).Found);
}

// The prefix never ends inside a character; a stray byte typed stays.
TEST_F(CompletionTest, CommonPrefixEndsOnAWholeCharacter) {
  Make({"a" + kCedilla + kATilde + "o.txt", "a" + kCedilla + kUAcute + "car.txt"});
  Completion got = CompleteName(In("a"));
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(TextOf(got, In("a")), In("a" + kCedilla));
  // The typed C3 begins both ã and ú, so both names still match. Their common prefix in whole
  // characters ends before it, but what was typed is not cut back.
  std::string stray = In("a" + kCedilla + "\xc3");
  got = CompleteName(stray);
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(TextOf(got, stray), stray);
  // With A3 the character is whole and rules out the name with ú, leaving one match.
  got = CompleteName(In("a" + kCedilla + "\xc3\xa3"));
  EXPECT_EQ(TextOf(got, In("a" + kCedilla + kATilde)), In("a" + kCedilla + kATilde + "o.txt"));
}

// Had the names with a newline and a tab counted, there would be three matches and the completion
// would stop at "ab".
TEST_F(CompletionTest, NamesWithControlCharactersAreLeftOut) {
  Make({"ab\nc", "ab\tc", "abd"});
  Completion got = CompleteName(In("a"));
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(got.Matches, 1);
  EXPECT_EQ(TextOf(got, In("a")), In("abd"));
}

// Bytes decide, not the alphabet: '1' is 31 hex, 'B' 42, '_' 5F, 'a' 61, 'b' 62, and ç begins with
// C3, so it comes last.
TEST_F(CompletionTest, MatchesFollowInByteOrder) {
  Make({"m" + kCedilla, "mb", "mB/", "ma", "m_", "m1", "outro"});
  std::vector<std::string> shown;
  std::string after;
  for (;;) {
    Completion got = NextMatch(In("m"), after);
    if (!got.Found) break;
    ASSERT_EQ(got.Keep, In().size());
    shown.emplace_back(got.Tail, got.TailLength);
    // The search goes on from the name alone, by NameLength: the tail shown for mB ends in a '/'
    // that is no part of the name.
    after.assign(got.Tail, got.NameLength);
    // Six matches are expected; the limit ends the loop if a search ever gives the same name
    // again.
    ASSERT_LT(shown.size(), 10u);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"m1", "mB/", "m_", "ma", "mb", "m" + kCedilla}));
}

TEST_F(CompletionTest, ANameWithoutADirectoryIsInTheCurrentOne) {
  Make({"notas.txt", "sub/"});
  // The current directory belongs to the whole process, so it is put back before the results are
  // compared. The three results are read after later calls, so each must keep its text.
  std::string back = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  Completion got = CompleteName("no");
  Completion sub = CompleteName("s");
  Completion first = NextMatch("", "");
  ASSERT_EQ(chdir(back.c_str()), 0);
  EXPECT_EQ(TextOf(got, "no"), "notas.txt");
  EXPECT_EQ(TextOf(sub, "s"), "sub/");
  EXPECT_EQ(std::string(first.Tail, first.TailLength), "notas.txt");
}

// ~ ------------------------------------------------------------------------

class HomeTest : public CompletionTest {
 protected:
  // The base comes first because HOME is pointed at its directory. The old value is copied into a
  // string, since setenv may invalidate the pointer that getenv gave.
  void SetUp() override {
    CompletionTest::SetUp();
    const char* home = getenv("HOME");
    had_ = home != nullptr;
    if (had_) saved_ = home;
    setenv("HOME", dir_.c_str(), 1);
  }
  // An unset HOME goes back to unset, not to empty.
  void TearDown() override {
    if (had_) {
      setenv("HOME", saved_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    CompletionTest::TearDown();
  }
  // The path is read up to its terminating null, which ExpandHome has to write.
  static std::string Expanded(std::string_view name) {
    char path[kMaxPath];
    EXPECT_TRUE(ExpandHome(name, path, sizeof path));
    return path;
  }

  // Tells a HOME that was unset from one that was empty, which saved_ alone could not.
  bool had_ = false;
  std::string saved_;
};

// Only a ~ that begins the name expands, and one before an unknown user stays as typed, still
// counting as success.
TEST_F(HomeTest, ATildeAtTheStartIsTheHome) {
  // The password lookups may share one static record, so this home is copied before root is looked
  // up, and root's is copied into the table before any name is expanded.
  const std::string pwHome = getpwuid(getuid()) != nullptr ? getpwuid(getuid())->pw_dir : "";
  struct passwd* root = getpwnam("root");
  const struct {
    std::string Name;
    std::string Path;
  } cases[] = {
      {"~", dir_},
      {"~/notas.txt", dir_ + "/notas.txt"},
      {"~/", dir_ + "/"},
      {"a/~/b", "a/~/b"},
      {"x~", "x~"},
      {"~semtal_usuario_9/a", "~semtal_usuario_9/a"},
      {"~semtal_usuario_9", "~semtal_usuario_9"},
      {"", ""},
      {"~root/a", root != nullptr ? std::string(root->pw_dir) + "/a" : "~root/a"},
      {"~root", root != nullptr ? std::string(root->pw_dir) : "~root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Expanded(c.Name), c.Path);
  }
  // Without HOME, or with an empty one, the password database says.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
    if (empty) {
      setenv("HOME", "", 1);
    } else {
      unsetenv("HOME");
    }
    if (!pwHome.empty()) {
      EXPECT_EQ(Expanded("~/x"), pwHome + "/x");
    }
  }
}

TEST_F(HomeTest, ANameThatGrowsPastTheRoomIsRefused) {
  char path[16];
  EXPECT_TRUE(ExpandHome("abc", path, sizeof path));
  // Sixteen characters need seventeen bytes with the terminating null, one more than path has.
  EXPECT_FALSE(ExpandHome("0123456789abcdef", path, sizeof path));
  EXPECT_FALSE(ExpandHome("~/abc", path, sizeof path));  // the scratch directory is longer
}

// The home serves to find the names, but the line keeps the short form: "~/no" becomes "~/not",
// never the full path.
TEST_F(HomeTest, CompletionUnderTheHomeKeepsTheTilde) {
  Make({"notas.txt", "notes.txt", "textos/"});
  Completion got = CompleteName("~/no");
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(TextOf(got, "~/no"), "~/not");
  got = CompleteName("~/te");
  EXPECT_EQ(TextOf(got, "~/te"), "~/textos/");
  // Continuing behind notas.txt gives the second of the two names that begin with "not".
  got = NextMatch("~/not", "notas.txt");
  EXPECT_EQ(TextOf(got, "~/not"), "~/notes.txt");
  // ~ alone names the home, which only wants its '/'.
  got = CompleteName("~");
  ASSERT_TRUE(got.Found);
  EXPECT_EQ(TextOf(got, "~"), "~/");
  EXPECT_FALSE(CompleteName("~semtal_usuario_9").Found);
  EXPECT_FALSE(CompleteName("~semtal_usuario_9/").Found);
  struct passwd* root = getpwnam("root");
  struct stat st;
  // root's home may be missing or out of reach on the machine, and only a directory gets the
  // slash.
  if (root != nullptr && stat(root->pw_dir, &st) == 0 && S_ISDIR(st.st_mode)) {
    EXPECT_EQ(TextOf(CompleteName("~root"), "~root"), "~root/");
  }
}

// Tab on a line ---------------------------------------------------------------

struct TabLine {
  std::unique_ptr<LineState> Line = std::make_unique<LineState>();
  TabCycle Cycle{};
};

// 17 is the length of the prompt with its final space. The typed text goes in whole, and the test
// fails if the line cannot hold it.
TabLine StartTab(std::string_view typed) {
  TabLine t;
  StartLine(*t.Line, "Nome do arquivo: ", 17, 80);
  EXPECT_TRUE(ReplaceText(*t.Line, 0, typed));
  return t;
}

// The line after one Tab, and whether it rang the bell.
std::string Tab(TabLine& t, bool& bell) {
  PressTab(*t.Line, t.Cycle);
  std::string echo(t.Line->Echo, t.Line->EchoLength);
  bell = echo.find('\a') != std::string::npos;
  EXPECT_TRUE(!bell || echo == "\a") << "a bell comes alone";
  return std::string(View(t.Line->Text));
}

TEST_F(CompletionTest, TabsCycleThroughTheMatchesAndBackToWhatWasTyped) {
  Make({"abc1", "abc2/", "abd", "outro"});
  TabLine t = StartTab(In("a"));
  bool bell = true;
  EXPECT_EQ(Tab(t, bell), In("ab"));  // the common prefix first
  EXPECT_FALSE(bell);
  // The round returns to "ab", the common prefix the first Tab left, and not to the "a" typed
  // before it; then it starts again at abc1.
  for (const char* shown : {"abc1", "abc2/", "abd", "ab", "abc1", "abc2/"}) {
    EXPECT_EQ(Tab(t, bell), In(shown));
    EXPECT_FALSE(bell);
  }
  // Any other key ends the cycle; a Tab then completes what is shown.
  t.Cycle.Cycling = false;
  EXPECT_EQ(Tab(t, bell), In("abc2/"));  // nothing in abc2/ to complete
  EXPECT_TRUE(bell);
}

// A complete name is a match that adds nothing: unlike no match it is silent, and nothing is sent
// to the terminal.
TEST_F(CompletionTest, TabOnACompleteNameChangesNothing) {
  Make({"abc", "outro"});
  TabLine t = StartTab(In("abc"));
  bool bell = true;
  EXPECT_EQ(Tab(t, bell), In("abc"));
  EXPECT_FALSE(bell);
  EXPECT_EQ(t.Line->EchoLength, 0u);
}

TEST_F(CompletionTest, TabRingsTheBellWhenTheLineCannotChange) {
  // The 120 L's with the directory before them pass the line's 126 characters. The m's and n's
  // share no first letter, so "longo/" has no longer prefix to offer.
  Make({"abc", std::string(120, 'L'), "longo/", "longo/" + std::string(100, 'm'), "longo/" + std::string(90, 'n')});
  const struct {
    const char* Name;
    std::string Typed;
  } cases[] = {
      {"no match", In("x")},
      {"no directory", In("semdir/")},
      {"past 126 characters", In("L")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TabLine t = StartTab(c.Typed);
    bool bell = false;
    EXPECT_EQ(Tab(t, bell), c.Typed);
    EXPECT_TRUE(bell);
  }
  // In a cycle, a match too long rings and the next Tab goes on past it.
  std::string typed = In("longo/");
  // The case needs a directory with which 90 more characters fit and 100 do not, so typed must
  // have 27 to 36 characters: with 30, the n's make 120 and the m's 130.
  if (typed.size() + 90 > static_cast<size_t>(kMaxLineChars) || typed.size() + 100 <= kMaxLineChars) {
    GTEST_SKIP() << "the scratch directory's name is too long for this case";
  }
  TabLine t = StartTab(typed);
  bool bell = false;
  EXPECT_EQ(Tab(t, bell), typed);  // common prefix: nothing to add
  EXPECT_TRUE(bell);               // and the first match, 100 m, does not fit
  EXPECT_EQ(Tab(t, bell), typed + std::string(90, 'n'));
  EXPECT_FALSE(bell);
  // After the n's the round is over and the line returns to what was typed.
  EXPECT_EQ(Tab(t, bell), typed);
  EXPECT_FALSE(bell);
}

}  // namespace
