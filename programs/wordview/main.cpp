// Shows the words of a text file one at a time, a key after each.
#include "console/command_line.h"
#include "console/console.h"
#include "console/textfile.h"
#include "scanner/scanner.h"

namespace {

TextInput InFile;
BoundedString FileName;
BoundedString CurrentWord;

const char kSummary[] =
    "Shows the words of a text file one at a time, \"Palavra: \" and the word, and\n"
    "waits for a key after each. Words are shown in upper case, accents folded.\n";

}  // namespace

int main(int argc, char** argv) {
  ReadCommandLine(argc, argv, "wordview", kSummary);
  InitConsole();
  ClearScreen();
  WriteText("Nome do arquivo: ");
  EndLine();
  ReadLine(FileName);
  OpenText(InFile, FileName);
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
