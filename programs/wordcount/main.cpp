// Counts the words of a text file and lists them three ways.
#include "console/console.h"
#include "console/textfile.h"
#include "scanner/scanner.h"
#include "tree/tree.h"

namespace {

WordTree Tree;
Entry CurrentEntry;
TextInput InFile;
BoundedString FileName;

void Pause() {
  WriteText(">> Tecle <enter> para continuar...");
  WaitForEnter();
}

}  // namespace

int main() {
  InitConsole();
  ClearScreen();
  InitTree(Tree);
  WriteText(">> ZORVALE <<");
  EndLine();
  EndLine();
  WriteText("Nome do arquivo: ");
  ReadLine(FileName);
  OpenText(InFile, FileName);
  EndLine();
  while (ReadWord(InFile, CurrentEntry.Word)) InsertEntry(Tree, CurrentEntry);
  SettleTree(Tree);
  EndLine();

  WriteText(">> Dados Identados em Pre-Ordem <<");
  EndLine();
  EndLine();
  ListPreOrder(Tree.Root, 0);
  EndLine();
  Pause();
  EndLine();

  WriteText(">> Salvar em Disco: dados em ordem alfabetica [sem remocao]");
  EndLine();
  EndLine();
  ListInOrder(Tree, Tree.Root);
  EndLine();
  Pause();

  WriteText(">> Salvar em Disco: dados em ordem alfabetica [com remocao]");
  EndLine();
  EndLine();
  ListRepeated(Tree, Tree.Root);
  EndLine();
  Pause();
  EndLine();

  WriteText(">> FIM! <<");
  EndLine();
  CloseText(InFile);
  WaitForEnter();
  EndProgram(0);
}
