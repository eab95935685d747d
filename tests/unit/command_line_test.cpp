// A name given on the command line: typed at the prompt key by key where a
// typed line could hold it, shown whole where it could not.
#include "console/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "console/line_editor.h"  // internal: the typed line's keys

namespace {

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// The name stays in argv for the whole run: name must outlive its use.
void GiveName(std::string& name) {
  char program[] = "wordcount";
  char* argv[] = {program, name.data(), nullptr};
  ReadCommandLine(2, argv, "wordcount", "");
}

// At most 126 characters and 255 bytes fit the prompt; one more of either
// takes the way of a long name.
TEST(GivenName, FitsThePromptUpTo126CharactersAnd255Bytes) {
  const std::string euro = "\xe2\x82\xac";
  const struct {
    const char* Name;
    std::string Given;
    int Chars;  // the keys it is typed as, or 0 for a long name
  } cases[] = {
      {"126 letters", Repeat("a", 126), 126},
      {"127 letters", Repeat("a", 127), 0},
      {"126 stray bytes", Repeat("\xff", 126), 126},
      {"127 stray bytes", Repeat("\xff", 127), 0},
      {"255 bytes", Repeat(euro, 85), 85},
      {"256 bytes", Repeat(euro, 85) + "a", 0},
      {"126 characters of 2 bytes", Repeat("\xc3\xa7", 126), 126},
  };
  ASSERT_EQ(kMaxLineChars, 126);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string given = c.Given;
    GiveName(given);
    std::string_view name;
    EXPECT_EQ(TakeLongGivenName(name), c.Chars == 0);
    if (c.Chars == 0) {
      EXPECT_EQ(name, c.Given);
      Key key{};
      EXPECT_FALSE(NextGivenKey(key));
      continue;
    }
    std::string typed;
    int keys = 0;
    Key key{};
    while (NextGivenKey(key) && !(key.Kind == kKeyControl && key.Code == kKeyEnter)) {
      typed.append(key.Bytes, key.Length);
      ++keys;
    }
    EXPECT_EQ(typed, c.Given);
    EXPECT_EQ(keys, c.Chars);
    EXPECT_FALSE(NextGivenKey(key));
  }
}

}  // namespace
