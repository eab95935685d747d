#include "console/command_line.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

#include "console/bounded_string.h"
#include "console/line_editor.h"
#include "console/terminal.h"
#include "console/textfile.h"

namespace {

constexpr int kUsageError = 64;  // as sysexits.h has it
constexpr int kOutputError = 74;
constexpr char kVersion[] = "1.0";

bool gGiven = false;  // keys of a given name are left, its Enter at least
BoundedString gName;
size_t gNameAt = 0;

const char kHelp[] =
    "\n"
    "Without FILE the name is asked for at the prompt \"Nome do arquivo: \"; with\n"
    "it the run is the one in which FILE is typed there. An empty name, or - as\n"
    "FILE, reads standard input. A name beginning with ~/ or ~user/ lies under\n"
    "that home directory. -- ends the options, so that FILE may begin with -.\n"
    "A name takes at most 126 characters and 255 bytes.\n"
    "\n"
    "Keys at the prompt:\n"
    "  Tab                        complete the name; again: the next match\n"
    "  Backspace, Ctrl-H, Ctrl-S  erase one character\n"
    "  Esc, Ctrl-A                erase the whole line\n"
    "  Ctrl-D, Ctrl-F             restore one, or all further, characters of the\n"
    "                             line typed before\n"
    "  Enter                      take the name\n"
    "  Ctrl-C                     end the program\n"
    "\n"
    "The text may be in code page 850, Windows-1252 (or ISO-8859-1), UTF-8 or\n"
    "UTF-16. It is UTF-16 when it begins with a byte-order mark (FF FE or FE FF),\n"
    "UTF-8 when its first byte from 80 hex up begins a well-formed UTF-8\n"
    "sequence, and otherwise code page 850 or Windows-1252, as the accented\n"
    "letters next to plain ones in the 4 KiB from that byte say. A text of few\n"
    "such letters may be taken for the other code; --encoding then sets it.\n"
    "\n"
    "Options:\n"
    "  --encoding=NAME  read the text in this code, without choosing: cp850,\n"
    "                   utf-8, windows-1252 (cp1252), iso-8859-1 (latin1),\n"
    "                   utf-16 (the mark or big-endian), utf-16le, utf-16be\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 normal end; 1 no terminal; 2 file not found; 3 path not\n"
    "found; 4 too many open files; 5 access denied; 64 usage error; 160 to 162\n"
    "device errors; 203 out of memory; 255 Ctrl-C.\n"
    "\n"
    "The dialogue runs on the terminal, /dev/tty. The manual page: man ";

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

[[noreturn]] void Help(const char* program, const char* summary) {
  static Message m;
  Add(m, "Usage: ");
  Add(m, program);
  Add(m, " [--encoding=NAME] [FILE]\n");
  Add(m, summary);
  Add(m, kHelp);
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

// A name the prompt could not have taken is refused rather than cut, so that
// no other file than the one named is read.
void TakeName(const char* program, std::string_view name) {
  if (name == "-") name.remove_prefix(1);
  int chars = 0;
  for (size_t at = 0; at < name.size(); ++chars) {
    if (static_cast<unsigned char>(name[at]) < 0x20 || name[at] == 0x7f) {
      UsageError(program, "the file name holds a control character, which cannot be typed at the prompt");
    }
    at += CharSize(name.data() + at, name.size() - at);
  }
  if (chars > kMaxLineChars || name.size() > kMaxLength) {
    UsageError(program, "the file name is longer than the 126 characters or 255 bytes the prompt takes");
  }
  AssignString(gName, name);
  gGiven = true;
}

struct EncodingName {
  std::string_view Name;
  Encoding Code;
};

constexpr EncodingName kEncodings[] = {
    {"cp850", Encoding::CodePage850},
    {"utf-8", Encoding::Utf8},
    {"windows-1252", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252},
    {"iso-8859-1", Encoding::Windows1252},
    {"latin1", Encoding::Windows1252},
    {"utf-16", Encoding::Utf16},
    {"utf-16le", Encoding::Utf16Little},
    {"utf-16be", Encoding::Utf16Big},
};

constexpr char kEncodingList[] =
    " (the encodings: cp850, utf-8, windows-1252, cp1252, iso-8859-1, latin1, utf-16, utf-16le, utf-16be)";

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

}  // namespace

void ReadCommandLine(int argc, char** argv, const char* program, const char* summary) {
  gGiven = false;
  ReadTextsAs(Encoding::Chosen);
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

bool NextGivenKey(Key& key) {
  if (!gGiven) return false;
  if (gNameAt < gName.Length) {
    auto bytes = reinterpret_cast<const uint8_t*>(gName.Chars) + gNameAt;
    gNameAt += DecodeKey(bytes, gName.Length - gNameAt, true, key);
    return true;
  }
  gGiven = false;
  DecodeKey(reinterpret_cast<const uint8_t*>("\r"), 1, true, key);
  return true;
}
