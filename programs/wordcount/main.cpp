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
ListingOptions Chosen;

// Below main, whose lines the run-time error reports name: --help's summary, the start, the chosen listings.
extern const char kSummary[];
void StartConsole();
[[noreturn]] void ShowChosen();

void Pause() {
  WriteText(">> Tecle <enter> para continuar...");
  WaitForEnter();
}

}  // namespace

int main(int argc, char** argv) {
  ReadCommandLine(argc, argv, "wordcount", kSummary, &Chosen);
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
  if (Chosen.Given) ShowChosen();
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

// Defined below, so that the calls of the filter stay on the lines that
// the reports name: a heading of a listing as the dialogue writes it, with
// its empty line, and the listings the options choose, paused in the
// dialogue.
void Heading(std::string_view text, bool emptyLine = true);
void WriteListings(bool paused);

// The run with a name given and standard output no terminal: the listings
// of the dialogue, each with its empty lines, without the pauses.
[[noreturn]] void RunFilter(std::string_view name) {
  InitTree(Tree);
  OpenText(InFile, name);
  CountWords(Tree, InFile, CurrentEntry);
  SettleTree(Tree);
  WriteListings(false);
  CloseText(InFile);
  EndProgram(0);
}

// The terminal of the dialogue, unless the run is a filter.
void StartConsole() {
  std::string_view given;
  if (GivenName(given) && StartFilter("wordcount", given)) RunFilter(given);
  InitConsole();
}

void Heading(std::string_view text, bool emptyLine) {
  WriteText(text);
  EndLine();
  if (emptyLine) EndLine();
}

// The dialogue from its listings on, as the options choose them.
void ShowChosen() {
  WriteListings(true);
  WriteText(">> FIM! <<");
  EndLine();
  CloseText(InFile);
  WaitForEnter();
  EndProgram(0);
}

// The end of a listing: an empty line, and in the dialogue the pause; then
// an empty line, as the dialogue has it after every pause but the one
// ahead of the repeated words' heading. A filter writes what the dialogue
// does without the pauses, up to the last of them. next: the listing that
// follows, 0 for none.
void EndListing(bool paused, unsigned next) {
  EndLine();
  if (paused) Pause();
  if (next != kRepeatedListing && (paused || next != 0)) EndLine();
}

void WriteTotals() {
  WordTotals totals = CountTotals(Tree);
  WriteText(">> Total: ");
  WriteCount(totals.Words);
  WriteText(" palavras, ");
  WriteCount(totals.Distinct);
  WriteText(" distintas, ");
  WriteCount(totals.Once);
  WriteText(" uma vez <<");
  EndLine();
  EndLine();
}

// The chosen listings under their headings, paused in the dialogue.
void WriteFramed(const ListingChoice& choice, bool paused) {
  bool all = (Chosen.Listings & kAllListing) != 0;
  bool repeated = (Chosen.Listings & kRepeatedListing) != 0;
  if (!paused) ListChosenAhead(Tree, choice, all, repeated);
  if (Chosen.Listings & kTreeListing) {
    Heading(">> Dados Identados em Pre-Ordem <<");
    ListPreOrder(Tree, Tree.Root, 0);
    EndListing(paused, Chosen.Listings & (all ? kAllListing : kRepeatedListing));
  }
  if (all) {
    Heading(Chosen.ByCount ? ">> Salvar em Disco: dados por frequencia [sem remocao]"
                           : ">> Salvar em Disco: dados em ordem alfabetica [sem remocao]");
    ListChosen(Tree, choice, false);
    EndListing(paused, Chosen.Listings & kRepeatedListing);
  }
  if (repeated) {
    Heading(Chosen.ByCount ? ">> Salvar em Disco: dados por frequencia [com remocao]"
                           : ">> Salvar em Disco: dados em ordem alfabetica [com remocao]");
    ListChosen(Tree, choice, true);
    EndListing(paused, 0);
  }
  if (Chosen.Totals) WriteTotals();
}

// A filter's table of the one chosen listing: rows alone, a CSV header
// first. Words are letters, digits and underscores: no field needs quotes.
void WriteTable(const ListingChoice& choice) {
  bool csv = Chosen.Format == TableFormat::Csv;
  if (csv) EndFilteredLinesInCrLf();
  if (Chosen.Listings == kTreeListing) {
    if (csv) Heading("depth,word,count", false);
    ListPreOrderRows(Tree, choice.Between);
    return;
  }
  if (csv) Heading("word,count", false);
  bool repeated = Chosen.Listings == kRepeatedListing;
  ListChosenAhead(Tree, choice, !repeated, repeated);
  ListChosen(Tree, choice, repeated);
}

void WriteListings(bool paused) {
  CountOrder order{};
  if (Chosen.ByCount && Chosen.Listings != kTreeListing) OrderByCount(Tree, Chosen.Top, order);
  ListingChoice choice{Chosen.ByCount ? &order : nullptr, Chosen.Top, " - "};
  if (Chosen.Format == TableFormat::None) {
    WriteFramed(choice, paused);
  } else {
    choice.Between = Chosen.Format == TableFormat::Csv ? "," : "\t";
    WriteTable(choice);
  }
  ReleaseOrder(order);
}

}  // namespace
