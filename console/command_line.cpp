/*
 * Turns argv into the settings of the run, then plays the file name back as if it were typed.
 * ReadCommandLine comes first: it resets the state and walks the arguments once, and the Take
 * functions store a choice or end the process through UsageError. Help and version are gathered in
 * a Message and leave through Print. The name stays in gName, gNameAt and gGiven, which the last
 * three functions share: one that fits the line editor goes out key by key through NextGivenKey, a
 * longer one whole through TakeLongGivenName.
 */
#include "console/command_line.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/bounded_string.h"
#include "console/line_editor.h"
#include "console/messages.h"
#include "console/run_errors.h"
#include "console/terminal.h"
#include "console/textfile.h"

namespace {

constexpr int kUsageError = 64;  // as sysexits.h has it
constexpr int kOutputError = 74;
constexpr char kVersion[] = "1.0";

bool gGiven = false;  // a name was given and is not yet read at the prompt
std::string_view gName;
// Byte offset of the next key to replay; above 0 the replay has begun, and TakeLongGivenName then
// refuses the name.
size_t gNameAt = 0;

// --help in the paragraphs a translator takes one at a time.
const char* const kHelp[] = {N_("\n"
                                "Without FILE the name is asked for at the prompt \"Nome do arquivo: \". With\n"
                                "FILE and standard output on the terminal, the run is the one in which FILE\n"
                                "is typed there; with standard output a file, a pipe or /dev/null, the run\n"
                                "needs no terminal and writes with LF line ends, and errors go to standard\n"
                                "error. An empty name, or - as FILE, reads standard input, so that text piped\n"
                                "in with - as FILE is read at once. A name beginning with ~/ or ~user/ lies\n"
                                "under that home directory. -- ends the options, so that FILE may begin with\n"
                                "-. A typed name takes at most 126 characters and 255 bytes; FILE may be as\n"
                                "long as the system takes.\n"),
                             N_("\n"
                                "Keys at the prompt:\n"
                                "  Tab                        complete the name; again: the next match\n"
                                "  Backspace, Ctrl-H, Ctrl-S  erase one character\n"
                                "  Esc, Ctrl-A                erase the whole line\n"
                                "  Ctrl-D, Ctrl-F             restore one, or all further, characters of the\n"
                                "                             line typed before\n"
                                "  Enter                      take the name\n"
                                "  Ctrl-C                     end the program\n"
                                "  Ctrl-Z                     stop the program, at every wait; fg goes on\n"),
                             N_("\n"
                                "The text may be in code page 850, Windows-1252 (or ISO-8859-1), UTF-8 or\n"
                                "UTF-16. It is UTF-16 when it begins with a byte-order mark (FF FE or FE FF)\n"
                                "or its first code units have their zero bytes at one side, UTF-8 when its\n"
                                "first byte from 80 hex up begins a well-formed UTF-8 sequence, and otherwise\n"
                                "code page 850 or Windows-1252, as the accented letters next to plain ones in\n"
                                "the 4 KiB from that byte say; a line in another of these codes is read per\n"
                                "character. A text of few such letters may be taken for the other code;\n"
                                "--encoding then sets it.\n"),
                             N_("\n"
                                "Options:\n"
                                "  --encoding=NAME  read the text in this code, without choosing: cp850,\n"
                                "                   utf-8, windows-1252 (cp1252), iso-8859-1 (latin1),\n"
                                "                   macintosh (mac, macroman), utf-16 (the mark or\n"
                                "                   big-endian), utf-16le, utf-16be, or another name iconv\n"
                                "                   gives it (utf8, 850, l1...)\n")};

// The options of the listings, for the program that has them.
const char kListingHelp[] =
    N_("  --listing=NAMES  the listings shown, a comma-separated set of tree (the\n"
       "                   tree in pre-order), all (every word in alphabetical\n"
       "                   order) and repeated (the same without the words counted\n"
       "                   once), in that order whatever the order given; all\n"
       "                   three by default\n"
       "  --by-count       all and repeated by count, highest first, equal counts\n"
       "                   in alphabetical order\n"
       "  --top=N          only the first N lines of all and repeated, N from 1 up\n"
       "  --totals         after the last listing, the line\n"
       "                   >> Total: W palavras, D distintas, U uma vez <<\n"
       "                   of the words read, the distinct ones and those counted\n"
       "                   once\n"
       "  --format=FORMAT  with FILE and standard output a file or a pipe: one\n"
       "                   listing (all, unless --listing names another) as a\n"
       "                   table without headings, tsv (WORD, a tab, COUNT; the\n"
       "                   tree DEPTH, WORD, COUNT, the root at 0; LF line ends)\n"
       "                   or csv (RFC 4180: the header word,count or\n"
       "                   depth,word,count, CR LF line ends)\n");

const char kHelpOptionsEnd[] =
    N_("  -h, --help       show this help and exit\n"
       "  --version        show the version and exit\n"
       "\n"
       "Exit status:\n");

struct ExitMeaning {
  int Code;
  const char* Meaning;
};

// The exit codes beside the run-time errors', in ascending order.
constexpr ExitMeaning kOtherExits[] = {{0, N_("normal end")},
                                       {1, N_("no terminal, or the output cannot be written")},
                                       {kUsageError, N_("usage error")},
                                       {kOutputError, N_("--help or --version cannot be written")},
                                       {255, N_("Ctrl-C")}};

// A text put together for one write. Length alone tells where it ends, without a closing null, so
// a Message must start zeroed.
struct Message {
  char Text[8192];  // the help, with room for a longer language
  size_t Length;
};

// Bytes that no longer fit are dropped silently: a text that outgrows the buffer ends short
// instead of overrunning it.
void Add(Message& m, std::string_view text) {
  for (char c : text) {
    if (m.Length < sizeof m.Text) m.Text[m.Length++] = c;
  }
}

// A translated format of one or two numbers or texts; msgfmt --check holds
// each translation to its original's conversions.
template <typename... Args>
void AddFormat(Message& m, const char* format, Args... args) {
  char text[1024];
  int length = std::snprintf(text, sizeof text, Translated(format), args...);
  // snprintf returns the length the whole text would have had: for 1500, text holds 1023 bytes and
  // a null, and min yields 1023. A negative result, a failed conversion, adds nothing.
  if (length > 0) Add(m, std::string_view(text, std::min(static_cast<size_t>(length), sizeof text - 1)));
}

// What the user gave, quoted so that the message stays one line of a
// reasonable length: control characters show as '?', and a long argument is
// cut on a character's boundary.
void AddQuoted(Message& m, std::string_view arg) {
  // Counted in bytes of arg, and tested only where a character starts: one that begins at byte 199
  // is still shown whole.
  constexpr size_t kShown = 200;
  Add(m, "'");
  size_t at = 0;
  while (at < arg.size() && at < kShown) {
    size_t size = CharSize(arg.data() + at, arg.size() - at);
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // for a control character.
    bool control = static_cast<unsigned char>(arg[at]) < 0x20 || arg[at] == 0x7f;
    Add(m, control ? std::string_view("?") : arg.substr(at, size));
    at += size;
  }
  Add(m, at < arg.size() ? "...'" : "'");
}

// Help and version on standard output; a write that fails is no success.
[[noreturn]] void Print(const Message& m, const char* program) {
  // Cleared first, so that a zero left after a failed write tells that no system error was behind
  // it.
  errno = 0;
  if (WriteAll(STDOUT_FILENO, m.Text, m.Length)) _exit(0);
  int cause = errno != 0 ? errno : ENOSPC;  // a write of nothing: no room
  Message failed{};
  AddFormat(failed, N_("%s: the output cannot be written: %s\n"), program, SystemError(cause));
  WriteAll(STDERR_FILENO, failed.Text, failed.Length);
  _exit(kOutputError);
}

// problem and more: texts of the catalogue.
[[noreturn]] void UsageError(const char* program, const char* problem, std::string_view what = {},
                             const char* more = nullptr) {
  // An unknown --foo gives: prog: unknown option '--foo'. Try 'prog --help'. An empty what leaves
  // out the quotes too. Since this does not return, code below a call in the Take functions may
  // rely on the check having passed.
  Message m{};
  Add(m, program);
  Add(m, ": ");
  Add(m, Translated(problem));
  if (!what.empty()) {
    Add(m, " ");
    AddQuoted(m, what);
  }
  if (more != nullptr) Add(m, Translated(more));
  AddFormat(m, N_(". Try '%s --help'.\n"), program);
  WriteAll(STDERR_FILENO, m.Text, m.Length);
  _exit(kUsageError);
}

void AddExit(Message& m, int first, int last, const char* meaning) {
  if (last == first) {
    AddFormat(m, N_("  %d %s\n"), first, Translated(meaning));
  } else {
    AddFormat(m, N_("  %d to %d %s\n"), first, last, Translated(meaning));
  }
}

// Every exit code a line, the run-time errors' from their one list.
void AddExitStatus(Message& m) {
  // Merges two lists, with other marking the next unwritten entry of kOtherExits. Both must stay
  // in ascending order, or the lines come out unsorted.
  size_t other = 0;
  constexpr size_t kOthers = std::size(kOtherExits);
  for (size_t i = 0; i < std::size(kRunErrors); ++i) {
    // Strictly smaller codes go first: before a run-time error 160, those of 0, 1, 64 and 74 not
    // yet written are added, and 255 waits.
    for (; other < kOthers && kOtherExits[other].Code < kRunErrors[i].Number; ++other) {
      AddExit(m, kOtherExits[other].Code, kOtherExits[other].Code, kOtherExits[other].Meaning);
    }
    size_t last = i;
    // Neighbours with the same meaning share one line, from first number to last. Only adjacent
    // entries are joined, so equal meanings must stand together in kRunErrors.
    while (last + 1 < std::size(kRunErrors) && std::strcmp(kRunErrors[last + 1].Meaning, kRunErrors[i].Meaning) == 0) {
      ++last;
    }
    AddExit(m, kRunErrors[i].Number, kRunErrors[last].Number, kRunErrors[i].Meaning);
    i = last;
  }
  for (; other < kOthers; ++other)
    AddExit(m, kOtherExits[other].Code, kOtherExits[other].Code, kOtherExits[other].Meaning);
}

[[noreturn]] void Help(const char* program, const char* summary, bool listings) {
  // Static storage starts zeroed and keeps more than 8 KiB off the stack; it is filled once,
  // because Print ends the process.
  static Message m;
  AddFormat(m, N_("Usage: %s [--encoding=NAME] [FILE]\n"), program);
  Add(m, Translated(summary));
  for (const char* paragraph : kHelp) Add(m, Translated(paragraph));
  if (listings) Add(m, Translated(kListingHelp));
  Add(m, Translated(kHelpOptionsEnd));
  AddExitStatus(m);
  AddFormat(m, N_("\nThe dialogue runs on the terminal, /dev/tty. The manual page: man %s\n"), program);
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
  // A lone dash turns into the empty name, which still counts as given: NextGivenKey then yields
  // just Enter.
  if (name == "-") name.remove_prefix(1);
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      UsageError(program, N_("the file name holds a control character, which cannot be typed at the prompt"));
    }
  }
  // PATH_MAX counts the closing null, so the longest name taken has PATH_MAX - 1 bytes.
  if (name.size() >= PATH_MAX) UsageError(program, N_("the file name is longer than the system takes"));
  gName = name;
  gGiven = true;
}

struct EncodingName {
  std::string_view Name;
  Encoding Code;
};

// Each code by the names iconv knows it by, in any case; ISO-8859-1 reads as
// Windows-1252, whose letters are its own.
constexpr EncodingName kEncodings[] = {
    {"cp850", Encoding::CodePage850},
    {"850", Encoding::CodePage850},
    {"ibm850", Encoding::CodePage850},
    {"cspc850multilingual", Encoding::CodePage850},
    {"utf-8", Encoding::Utf8},
    {"utf8", Encoding::Utf8},
    {"iso-10646/utf-8", Encoding::Utf8},
    {"iso-10646/utf8", Encoding::Utf8},
    {"windows-1252", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252},
    {"ms-ansi", Encoding::Windows1252},
    {"iso-8859-1", Encoding::Windows1252},
    {"iso_8859-1", Encoding::Windows1252},
    {"iso8859-1", Encoding::Windows1252},
    {"iso88591", Encoding::Windows1252},
    {"8859_1", Encoding::Windows1252},
    {"iso_8859-1:1987", Encoding::Windows1252},
    {"iso-ir-100", Encoding::Windows1252},
    {"latin1", Encoding::Windows1252},
    {"l1", Encoding::Windows1252},
    {"ibm819", Encoding::Windows1252},
    {"cp819", Encoding::Windows1252},
    {"csisolatin1", Encoding::Windows1252},
    {"macintosh", Encoding::MacRoman},
    {"mac", Encoding::MacRoman},
    {"macroman", Encoding::MacRoman},
    {"csmacintosh", Encoding::MacRoman},
    {"utf-16", Encoding::Utf16},
    {"utf16", Encoding::Utf16},
    {"utf-16le", Encoding::Utf16Little},
    {"utf16le", Encoding::Utf16Little},
    {"utf-16be", Encoding::Utf16Big},
    {"utf16be", Encoding::Utf16Big},
};

constexpr char kEncodingList[] =
    N_(" (the encodings: cp850, utf-8, windows-1252, cp1252, iso-8859-1, latin1, macintosh, mac, macroman, utf-16, "
       "utf-16le, utf-16be)");

// Only a is folded, so b must already be in lower case, as the names in kEncodings are. Just A to
// Z change, by adding 0x20 ('U', 0x55, becomes 'u', 0x75), so the locale plays no part.
bool SameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 0x20) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Takes effect at once, and a repeated --encoding is not refused: the last valid one is the last
// passed to ReadTextsAs.
void TakeEncoding(const char* program, std::string_view name) {
  for (const EncodingName& e : kEncodings) {
    if (SameInAnyCase(name, e.Name)) {
      ReadTextsAs(e.Code);
      return;
    }
  }
  if (name.empty()) UsageError(program, N_("the option --encoding needs a name"), {}, kEncodingList);
  UsageError(program, N_("unknown encoding"), name, kEncodingList);
}

constexpr char kListingList[] = N_(" (the listings: tree, all, repeated)");
constexpr char kFormatList[] = N_(" (the formats: tsv, csv)");

void TakeListings(const char* program, std::string_view names, ListingOptions& options) {
  if (names.empty()) UsageError(program, N_("the option --listing needs names"), {}, kListingList);
  // Clears the default of all three, which would make the first name look like a repeat below.
  // From here tree,all gives 1, then 1 | 2 = 3.
  options.Listings = 0;
  std::string_view whole = names;
  for (;;) {
    size_t comma = names.find(',');
    std::string_view name = names.substr(0, comma);
    // Catches a comma at either end or two together: after "tree," the rest is empty, so the next
    // round finds an empty name and refuses it.
    if (name.empty()) UsageError(program, N_("a listing's name is missing in"), whole, kListingList);
    unsigned listing = 0;
    if (SameInAnyCase(name, "tree")) listing = kTreeListing;
    if (SameInAnyCase(name, "all")) listing = kAllListing;
    if (SameInAnyCase(name, "repeated")) listing = kRepeatedListing;
    if (listing == 0) UsageError(program, N_("unknown listing"), name, kListingList);
    if (options.Listings & listing) UsageError(program, N_("listing named twice"), name);
    options.Listings |= listing;
    if (comma == std::string_view::npos) return;
    names.remove_prefix(comma + 1);
  }
}

// A whole number from 1 up; one too large for 64 bits is taken for the
// largest, which no listing reaches.
void TakeTop(const char* program, std::string_view number, ListingOptions& options) {
  if (number.empty()) UsageError(program, N_("the option --top needs a number"));
  uint64_t n = 0;
  for (char c : number) {
    if (c < '0' || c > '9') UsageError(program, N_("the option --top takes a whole number from 1 up, not"), number);
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // The test comes before the multiplication, which could wrap. With n at 1844674407370955161, a
    // digit 5 still gives UINT64_MAX exactly, while 6 lowers the bound to 1844674407370955160 and
    // n is set to the maximum. Once there it stays there, yet the loop goes on, so a later letter
    // is still refused.
    n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
  }
  if (n == 0) UsageError(program, N_("the option --top takes a whole number from 1 up, not"), number);
  options.Top = n;
}

void TakeFormat(const char* program, std::string_view name, ListingOptions& options) {
  if (SameInAnyCase(name, "tsv")) {
    options.Format = TableFormat::Tsv;
  } else if (SameInAnyCase(name, "csv")) {
    options.Format = TableFormat::Csv;
  } else if (name.empty()) {
    UsageError(program, N_("the option --format needs a name"), {}, kFormatList);
  } else {
    UsageError(program, N_("unknown format"), name, kFormatList);
  }
}

// An option that takes a value: --NAME=VALUE, or --NAME and the value as
// the next argument.
bool IsValued(std::string_view arg, std::string_view name) {
  // The character behind the name decides: --top and --top=5 match, --topmost does not. The size
  // is compared first, so that character is read only when it exists.
  return arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

std::string_view ValueOf(std::string_view arg, std::string_view name, int argc, char** argv, int& i) {
  // Expects an arg that IsValued accepted, so the byte skipped is the '=': --top=5 gives 5, and
  // --top= an empty value.
  if (arg.size() > name.size()) return arg.substr(name.size() + 1);
  // Moving i makes the caller's loop pass over the value. The next argument is taken even when it
  // begins with a dash; at the end of argv the value is empty, which the Take functions refuse.
  return i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
}

// The options of the listings that were given, each once.
enum GivenOption : unsigned {
  // One bit each, so that a single unsigned holds the set. ReadCommandLine also needs it to tell
  // whether --listing accompanied --format, which the Listings bits alone cannot show.
  kListingGiven = 1,
  kByCountGiven = 2,
  kTopGiven = 4,
  kTotalsGiven = 8,
  kFormatGiven = 16
};

void TakeOnce(const char* program, std::string_view arg, unsigned option, unsigned& given) {
  // Callers check this before they read the value, so --top=5 --top=x is reported as a repeat, not
  // as a bad number.
  if (given & option) UsageError(program, N_("option given twice"), arg);
  given |= option;
}

// False when arg is none of the listings' options.
bool TakeListingOption(const char* program, int argc, char** argv, int& i, ListingOptions& options, unsigned& given) {
  std::string_view arg = argv[i];
  if (IsValued(arg, "--listing")) {
    TakeOnce(program, arg, kListingGiven, given);
    TakeListings(program, ValueOf(arg, "--listing", argc, argv, i), options);
  } else if (arg == "--by-count") {
    TakeOnce(program, arg, kByCountGiven, given);
    options.ByCount = true;
  } else if (IsValued(arg, "--top")) {
    TakeOnce(program, arg, kTopGiven, given);
    TakeTop(program, ValueOf(arg, "--top", argc, argv, i), options);
  } else if (arg == "--totals") {
    TakeOnce(program, arg, kTotalsGiven, given);
    options.Totals = true;
  } else if (IsValued(arg, "--format")) {
    TakeOnce(program, arg, kFormatGiven, given);
    TakeFormat(program, ValueOf(arg, "--format", argc, argv, i), options);
  } else {
    // Neither i, options nor given has changed here, so the caller can go on to report the
    // argument as unknown.
    return false;
  }
  // Set even when the value equals the default, as with --listing=tree,all,repeated.
  options.Given = true;
  return true;
}

// A table is a filter's output, of one listing, with nothing around it.
void CheckFormat(const char* program, const ListingOptions& options, bool named) {
  if (options.Format == TableFormat::None) return;
  if (!named) UsageError(program, N_("the option --format needs FILE"));
  // Clearing the lowest bit leaves zero when just one was set: 2 & 1 is 0, while all three
  // listings, 7 & 6, leave 6.
  if (options.Listings & (options.Listings - 1))
    UsageError(program, N_("the option --format writes one listing, and --listing names more"));
  if (options.Totals) UsageError(program, N_("the options --format and --totals do not go together"));
  if (isatty(STDOUT_FILENO)) {
    UsageError(program,
               N_("the option --format writes a table for a file or a pipe, and standard output is a terminal"));
  }
}

// What the line editor takes: at most 126 characters and 255 bytes.
bool FitsPrompt(std::string_view name) {
  // Both limits are needed: 127 plain letters are too many characters, while 100 characters of
  // three bytes are 300 bytes. The loop relies on CharSize giving at least 1 for a rest that is
  // not empty.
  int chars = 0;
  for (size_t at = 0; at < name.size(); ++chars) at += CharSize(name.data() + at, name.size() - at);
  return chars <= kMaxLineChars && name.size() <= kMaxLength;
}

}  // namespace

void ReadCommandLine(int argc, char** argv, const char* program, const char* summary, ListingOptions* listings) {
  SetProgramName(program);
  // Choices gather here, starting from the defaults, and reach *listings only after CheckFormat
  // has passed.
  ListingOptions chosen{
      false, kTreeListing | kAllListing | kRepeatedListing, false, UINT64_MAX, false, TableFormat::None};
  unsigned given = 0;
  // The state is put back first, so that a second call forgets an earlier name and encoding.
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
    // Just the first -- is special; behind it, another -- or anything else with a leading dash is
    // a name.
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // Acts at once, in argument order: an error found before it wins, and one behind it is not
      // seen. A lone dash does not come here, as the size test leaves it to the names.
      if (arg == "--help" || arg == "-h") Help(program, summary, listings != nullptr);
      if (arg == "--version") Version(program);
      if (arg.starts_with("--encoding=")) {
        TakeEncoding(program, arg.substr(11));
        continue;
      }
      if (arg == "--encoding") {
        if (++i == argc) UsageError(program, N_("the option --encoding needs a name"), {}, kEncodingList);
        TakeEncoding(program, argv[i]);
        continue;
      }
      if (listings != nullptr && TakeListingOption(program, argc, argv, i, chosen, given)) continue;
      UsageError(program, N_("unknown option"), arg);
    } else if (name == nullptr) {
      name = argv[i];
    } else if (second == nullptr) {
      // The first surplus name is kept for the message and reported after the loop, so a --help
      // behind two names still shows the help.
      second = argv[i];
    }
  }
  if (second != nullptr) UsageError(program, N_("extra file name"), second);
  if (listings != nullptr) {
    // A table of the one listing that --listing names, all by default.
    if ((given & kFormatGiven) && !(given & kListingGiven)) chosen.Listings = kAllListing;
    // A dash counts as FILE here, since name is still the argument itself, before TakeName empties
    // it.
    CheckFormat(program, chosen, name != nullptr);
    *listings = chosen;
  }
  if (name != nullptr) TakeName(program, name);
}

bool GivenName(std::string_view& name) {
  // name is filled whatever the result, which turns false once NextGivenKey has given the Enter or
  // TakeLongGivenName has taken the name.
  name = gName;
  return gGiven;
}

bool TakeLongGivenName(std::string_view& name) {
  // A name that fits is left to NextGivenKey, which asks the same FitsPrompt the other way round,
  // so one name is not served by both.
  if (!gGiven || gNameAt > 0 || FitsPrompt(gName)) return false;
  gGiven = false;
  name = gName;
  return true;
}

bool NextGivenKey(Key& key) {
  if (!gGiven || !FitsPrompt(gName)) return false;
  // For the name ab the calls give a, b, Enter and then false; for an empty name Enter comes at
  // once.
  if (gNameAt < gName.size()) {
    auto bytes = reinterpret_cast<const uint8_t*>(gName.data()) + gNameAt;
    // DecodeKey returns the bytes it used, so gNameAt moves by a whole key even when that takes
    // several bytes.
    gNameAt += DecodeKey(bytes, gName.size() - gNameAt, true, key);
    return true;
  }
  gGiven = false;
  DecodeKey(reinterpret_cast<const uint8_t*>("\r"), 1, true, key);
  return true;
}
