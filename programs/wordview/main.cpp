// Shows the words of a text file one at a time, a key after each.
#include "console/command_line.h"
#include "console/console.h"
#include "console/textfile.h"
#include "scanner/scanner.h"

namespace {

TextInput InFile;
PathName FileName;
BoundedString CurrentWord;

// What --help says of the program and the start of the run, defined
// below main, whose lines the run-time error reports name.
extern const char kSummary[];
void StartConsole();
}  // namespace

int main(int argc, char** argv) {
  ReadCommandLine(argc, argv, "wordview", kSummary);
  StartConsole();
  ClearScreen();
  WriteText("Nome do arquivo: ");
  EndLine();
  ReadLine(FileName);
  OpenText(InFile, View(FileName));
  while (ReadWord(InFile, CurrentWord)) {
    WriteText("Palavra: ");
    WriteString(CurrentWord);
    EndLine();
    WaitForKey();
  }
  WriteText("FIM!");
  EndLine();
  CloseText(InFile);
  WaitForEnter();
  EndProgram(0);
}

namespace {

const char kSummary[] =
    N_("Shows the words of a text file one at a time, \"Palavra: \" and the word, and\n"
       "waits for a key after each. Words are shown in upper case, accents folded.\n"
       "With FILE given and standard output a file or a pipe, each word goes there\n"
       "on a line of its own, with nothing else and no dialogue:\n"
       "  wordview notas.txt | sort | uniq -c\n"
       "\n"
       "A name that does not exist ends the dialogue with the report\n"
       "  Runtime error 002 at 0005:001A.\n"
       "and a run with standard output a file or a pipe with, on standard error,\n"
       "  wordview: notas.txt: No such file or directory\n"
       "  Runtime error 002 at 0005:003A.\n");

// The run with a name given and standard output no terminal: the words
// alone, one a line, for the tools that read them.
[[noreturn]] void RunFilter(std::string_view name) {
  OpenText(InFile, name);
  while (ReadWord(InFile, CurrentWord)) WriteWordLine(CurrentWord);
  CloseText(InFile);
  EndProgram(0);
}

// The terminal of the dialogue, unless the run is a filter.
void StartConsole() {
  std::string_view given;
  if (GivenName(given) && StartFilter("wordview", given)) RunFilter(given);
  InitConsole();
}

}  // namespace
