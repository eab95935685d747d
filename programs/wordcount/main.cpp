// Counts the words of a text file and lists them three ways.
#include "console/command_line.h"
#include "console/console.h"
#include "console/textfile.h"
#include "parallel/parallel.h"
#include "scanner/scanner.h"
#include "tree/tree.h"

namespace {

WordTree Tree;
Entry CurrentEntry;
TextInput InFile;
BoundedString FileName;

const char kSummary[] =
    "Counts the words of a text file and lists them three ways: the word tree in\n"
    "pre-order, every word in alphabetical order with its count, and the same\n"
    "without the words that occur once. Each listing is followed by a pause that\n"
    "waits for Enter.\n";

void Pause() {
  WriteText(">> Tecle <enter> para continuar...");
  WaitForEnter();
}

}  // namespace

int main(int argc, char** argv) {
  ReadCommandLine(argc, argv, "wordcount", kSummary);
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
  ExpectText(Tree, KnownLength(InFile));
  if (!CountInParallel(Tree, InFile)) {
    while (ReadWord(InFile, CurrentEntry.Word)) InsertEntry(Tree, CurrentEntry);
  }
  SettleTree(Tree);
  EndLine();

  WriteText(">> Dados Identados em Pre-Ordem <<");
  EndLine();
  EndLine();
  ListPreOrder(Tree, Tree.Root, 0);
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
