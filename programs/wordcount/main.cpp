// Counts the words of a text file and lists them three ways.
#include "console/command_line.h"
#include "console/console.h"
#include "console/textfile.h"
#include "tree/count_words.h"
#include "tree/tree.h"

namespace {

WordTree Tree;
Entry CurrentEntry;
TextInput InFile;
PathName FileName;

// What --help says of the program and the start of the run, defined below
// main: the run-time error reports name the lines of main, and those stay
// what they are.
extern const char kSummary[];
void StartConsole();

void Pause() {
  WriteText(">> Tecle <enter> para continuar...");
  WaitForEnter();
}

}  // namespace

int main(int argc, char** argv) {
  ReadCommandLine(argc, argv, "wordcount", kSummary);
  StartConsole();
  ClearScreen();
  InitTree(Tree);
  WriteText(">> ZORVALE <<");
  EndLine();
  EndLine();
  WriteText("Nome do arquivo: ");
  ReadLine(FileName);
  OpenText(InFile, View(FileName));
  EndLine();
  CountWords(Tree, InFile, CurrentEntry);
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

namespace {

const char kSummary[] =
    N_("Counts the words of a text file and lists them three ways: the word tree in\n"
       "pre-order, every word in alphabetical order with its count, and the same\n"
       "without the words that occur once. Each listing is followed by a pause that\n"
       "waits for Enter. With FILE given and standard output a file or a pipe, the\n"
       "three listings go there instead, without the pauses and with no dialogue:\n"
       "  wordcount notas.txt > contagem.txt      wordcount notas.txt | less\n"
       "\n"
       "A name that does not exist ends the dialogue with the report\n"
       "  Runtime error 002 at 0004:0026.\n"
       "and a run with standard output a file or a pipe with, on standard error,\n"
       "  wordcount: notas.txt: No such file or directory\n"
       "  Runtime error 002 at 0004:0065.\n");

// A heading of a listing as the dialogue writes it, with its empty line.
void Heading(std::string_view text) {
  WriteText(text);
  EndLine();
  EndLine();
}

// The run with a name given and standard output no terminal: the listings
// of the dialogue, each with its empty lines, without the pauses.
[[noreturn]] void RunFilter(std::string_view name) {
  InitTree(Tree);
  OpenText(InFile, name);
  CountWords(Tree, InFile, CurrentEntry);
  SettleTree(Tree);
  ListAheadInThread(Tree);
  Heading(">> Dados Identados em Pre-Ordem <<");
  ListPreOrder(Tree, Tree.Root, 0);
  EndLine();
  EndLine();
  Heading(">> Salvar em Disco: dados em ordem alfabetica [sem remocao]");
  ListInOrder(Tree, Tree.Root);
  EndLine();
  Heading(">> Salvar em Disco: dados em ordem alfabetica [com remocao]");
  ListRepeated(Tree, Tree.Root);
  EndLine();
  CloseText(InFile);
  EndProgram(0);
}

// The terminal of the dialogue, unless the run is a filter.
void StartConsole() {
  std::string_view given;
  if (GivenName(given) && StartFilter("wordcount", given)) RunFilter(given);
  InitConsole();
}

}  // namespace
