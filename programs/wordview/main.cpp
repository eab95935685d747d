// Shows the words of a text file one at a time, a key after each.
#include "console/console.h"
#include "console/textfile.h"
#include "scanner/scanner.h"

namespace {

TextInput InFile;
BoundedString FileName;
BoundedString CurrentWord;

}  // namespace

int main() {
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
