#include "console/command_line.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/bounded_string.h"
#include "console/line_editor.h"
#include "console/run_errors.h"
#include "console/terminal.h"
#include "console/textfile.h"

namespace {

constexpr int kUsageError = 64;  // as sysexits.h has it
constexpr int kOutputError = 74;
constexpr char kVersion[] = "1.0";

bool gGiven = false;  // a name was given and is not yet read at the prompt
std::string_view gName;
size_t gNameAt = 0;

const char kHelp[] =
    "\n"
    "Without FILE the name is asked for at the prompt \"Nome do arquivo: \". With\n"
    "FILE and standard output on the terminal, the run is the one in which FILE\n"
    "is typed there; with standard output a file, a pipe or /dev/null, the run\n"
    "needs no terminal and writes with LF line ends, and errors go to standard\n"
    "error. An empty name, or - as FILE, reads standard input, so that text piped\n"
    "in with - as FILE is counted at once. A name beginning with ~/ or ~user/\n"
    "lies under that home directory. -- ends the options, so that FILE may begin\n"
    "with -. A typed name takes at most 126 characters and 255 bytes; FILE may be\n"
    "as long as the system takes.\n"
    "\n"
    "Keys at the prompt:\n"
    "  Tab                        complete the name; again: the next match\n"
    "  Backspace, Ctrl-H, Ctrl-S  erase one character\n"
    "  Esc, Ctrl-A                erase the whole line\n"
    "  Ctrl-D, Ctrl-F             restore one, or all further, characters of the\n"
    "                             line typed before\n"
    "  Enter                      take the name\n"
    "  Ctrl-C                     end the program\n"
    "  Ctrl-Z                     stop the program, at every wait; fg goes on\n"
    "\n"
    "The text may be in code page 850, Windows-1252 (or ISO-8859-1), UTF-8 or\n"
    "UTF-16. It is UTF-16 when it begins with a byte-order mark (FF FE or FE FF)\n"
    "or its first code units have their zero bytes at one side, UTF-8 when its\n"
    "first byte from 80 hex up begins a well-formed UTF-8 sequence, and otherwise\n"
    "code page 850 or Windows-1252, as the accented letters next to plain ones in\n"
    "the 4 KiB from that byte say; a line in another of these codes is read per\n"
    "character. A text of few such letters may be taken for the other code;\n"
    "--encoding then sets it.\n"
    "\n"
    "Options:\n"
    "  --encoding=NAME  read the text in this code, without choosing: cp850,\n"
    "                   utf-8, windows-1252 (cp1252), iso-8859-1 (latin1),\n"
    "                   macintosh (mac, macroman), utf-16 (the mark or\n"
    "                   big-endian), utf-16le, utf-16be\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status:\n";

const char kHelpEnd[] = "\nThe dialogue runs on the terminal, /dev/tty. The manual page: man ";

struct ExitMeaning {
  int Code;
  const char* Meaning;
};

// The exit codes beside the run-time errors', in ascending order.
constexpr ExitMeaning kOtherExits[] = {{0, "normal end"},
                                       {1, "no terminal, or the output cannot be written"},
                                       {kUsageError, "usage error"},
                                       {255, "Ctrl-C"}};

struct Message {
  char Text[4096];
  size_t Length;
};

void Add(Message& m, std::string_view text) {
  for (char c : text) {
    if (m.Length < sizeof m.Text) m.Text[m.Length++] = c;
  }
}

// What the user gave, quoted so that the message stays one line of a
// reasonable length: control characters show as '?', and a long argument is
// cut on a character's boundary.
void AddQuoted(Message& m, std::string_view arg) {
  constexpr size_t kShown = 200;
  Add(m, "'");
  size_t at = 0;
  while (at < arg.size() && at < kShown) {
    size_t size = CharSize(arg.data() + at, arg.size() - at);
    bool control = static_cast<unsigned char>(arg[at]) < 0x20 || arg[at] == 0x7f;
    Add(m, control ? std::string_view("?") : arg.substr(at, size));
    at += size;
  }
  Add(m, at < arg.size() ? "...'" : "'");
}

// Help and version on standard output; a write that fails is no success.
[[noreturn]] void Print(const Message& m, const char* program) {
  if (WriteAll(STDOUT_FILENO, m.Text, m.Length)) _exit(0);
  Message failed{};
  Add(failed, program);
  Add(failed, ": the output cannot be written\n");
  WriteAll(STDERR_FILENO, failed.Text, failed.Length);
  _exit(kOutputError);
}

[[noreturn]] void UsageError(const char* program, std::string_view problem, std::string_view what = {},
                             std::string_view more = {}) {
  Message m{};
  Add(m, program);
  Add(m, ": ");
  Add(m, problem);
  if (!what.empty()) {
    Add(m, " ");
    AddQuoted(m, what);
  }
  Add(m, more);
  Add(m, ". Try '");
  Add(m, program);
  Add(m, " --help'.\n");
  WriteAll(STDERR_FILENO, m.Text, m.Length);
  _exit(kUsageError);
}

void AddNumber(Message& m, int n) {
  char digits[12];
  int length = std::snprintf(digits, sizeof digits, "%d", n);
  Add(m, std::string_view(digits, length > 0 ? static_cast<size_t>(length) : 0));
}

void AddExit(Message& m, int first, int last, const char* meaning) {
  Add(m, "  ");
  AddNumber(m, first);
  if (last != first) {
    Add(m, " to ");
    AddNumber(m, last);
  }
  Add(m, " ");
  Add(m, meaning);
  Add(m, "\n");
}

// Every exit code a line, the run-time errors' from their one list.
void AddExitStatus(Message& m) {
  size_t other = 0;
  constexpr size_t kOthers = std::size(kOtherExits);
  for (size_t i = 0; i < std::size(kRunErrors); ++i) {
    for (; other < kOthers && kOtherExits[other].Code < kRunErrors[i].Number; ++other) {
      AddExit(m, kOtherExits[other].Code, kOtherExits[other].Code, kOtherExits[other].Meaning);
    }
    size_t last = i;
    while (last + 1 < std::size(kRunErrors) && std::strcmp(kRunErrors[last + 1].Meaning, kRunErrors[i].Meaning) == 0) {
      ++last;
    }
    AddExit(m, kRunErrors[i].Number, kRunErrors[last].Number, kRunErrors[i].Meaning);
    i = last;
  }
  for (; other < kOthers; ++other)
    AddExit(m, kOtherExits[other].Code, kOtherExits[other].Code, kOtherExits[other].Meaning);
}

[[noreturn]] void Help(const char* program, const char* summary) {
  static Message m;
  Add(m, "Usage: ");
  Add(m, program);
  Add(m, " [--encoding=NAME] [FILE]\n");
  Add(m, summary);
  Add(m, kHelp);
  AddExitStatus(m);
  Add(m, kHelpEnd);
  Add(m, program);
  Add(m, "\n");
  Print(m, program);
}

[[noreturn]] void Version(const char* program) {
  Message m{};
  Add(m, program);
  Add(m, " ");
  Add(m, kVersion);
  Add(m, "\n");
  Print(m, program);
}

// A name that cannot be shown at the prompt, or that no system call takes, is
// refused rather than cut, so that no other file than the one named is read.
void TakeName(const char* program, std::string_view name) {
  if (name == "-") name.remove_prefix(1);
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      UsageError(program, "the file name holds a control character, which cannot be typed at the prompt");
    }
  }
  if (name.size() >= PATH_MAX) UsageError(program, "the file name is longer than the system takes");
  gName = name;
  gGiven = true;
}

struct EncodingName {
  std::string_view Name;
  Encoding Code;
};

constexpr EncodingName kEncodings[] = {
    {"cp850", Encoding::CodePage850},        {"utf-8", Encoding::Utf8},
    {"windows-1252", Encoding::Windows1252}, {"cp1252", Encoding::Windows1252},
    {"iso-8859-1", Encoding::Windows1252},   {"latin1", Encoding::Windows1252},
    {"macintosh", Encoding::MacRoman},       {"mac", Encoding::MacRoman},
    {"macroman", Encoding::MacRoman},        {"utf-16", Encoding::Utf16},
    {"utf-16le", Encoding::Utf16Little},     {"utf-16be", Encoding::Utf16Big},
};

constexpr char kEncodingList[] =
    " (the encodings: cp850, utf-8, windows-1252, cp1252, iso-8859-1, latin1, macintosh, mac, macroman, utf-16, "
    "utf-16le, utf-16be)";

bool SameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 0x20) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

void TakeEncoding(const char* program, std::string_view name) {
  for (const EncodingName& e : kEncodings) {
    if (SameInAnyCase(name, e.Name)) {
      ReadTextsAs(e.Code);
      return;
    }
  }
  if (name.empty()) UsageError(program, "the option --encoding needs a name", {}, kEncodingList);
  UsageError(program, "unknown encoding", name, kEncodingList);
}

// What the line editor takes: at most 126 characters and 255 bytes.
bool FitsPrompt(std::string_view name) {
  int chars = 0;
  for (size_t at = 0; at < name.size(); ++chars) at += CharSize(name.data() + at, name.size() - at);
  return chars <= kMaxLineChars && name.size() <= kMaxLength;
}

}  // namespace

void ReadCommandLine(int argc, char** argv, const char* program, const char* summary) {
  gGiven = false;
  ReadTextsAs(Encoding::Chosen);
  gName = {};
  gNameAt = 0;
  bool options = true;
  const char* name = nullptr;
  const char* second = nullptr;
  // Options are taken wherever they stand before "--", ahead of the names.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--help") Help(program, summary);
      if (arg == "--version") Version(program);
      if (arg.starts_with("--encoding=")) {
        TakeEncoding(program, arg.substr(11));
        continue;
      }
      if (arg == "--encoding") {
        if (++i == argc) UsageError(program, "the option --encoding needs a name", {}, kEncodingList);
        TakeEncoding(program, argv[i]);
        continue;
      }
      UsageError(program, "unknown option", arg);
    } else if (name == nullptr) {
      name = argv[i];
    } else if (second == nullptr) {
      second = argv[i];
    }
  }
  if (second != nullptr) UsageError(program, "extra file name", second);
  if (name != nullptr) TakeName(program, name);
}

bool GivenName(std::string_view& name) {
  name = gName;
  return gGiven;
}

bool TakeLongGivenName(std::string_view& name) {
  if (!gGiven || gNameAt > 0 || FitsPrompt(gName)) return false;
  gGiven = false;
  name = gName;
  return true;
}

bool NextGivenKey(Key& key) {
  if (!gGiven || !FitsPrompt(gName)) return false;
  if (gNameAt < gName.size()) {
    auto bytes = reinterpret_cast<const uint8_t*>(gName.data()) + gNameAt;
    gNameAt += DecodeKey(bytes, gName.size() - gNameAt, true, key);
    return true;
  }
  gGiven = false;
  DecodeKey(reinterpret_cast<const uint8_t*>("\r"), 1, true, key);
  return true;
}
