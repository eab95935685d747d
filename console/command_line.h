// The command line of both programs: one optional file name, --encoding,
// --help and --version, and the options of wordcount's listings. A name
// given there is read at the prompt as if typed; the encoding holds for the
// text read, whatever its name.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keys.h"
#include "console/messages.h"

enum Listing : unsigned { kTreeListing = 1, kAllListing = 2, kRepeatedListing = 4 };
enum class TableFormat { None, Tsv, Csv };

// What the options of wordcount choose of its listings; Given is false
// when none of them was given, and the rest is then the default.
struct ListingOptions {
  bool Given;
  unsigned Listings;  // Listing bits
  bool ByCount;
  uint64_t Top;  // UINT64_MAX: every line
  bool Totals;
  TableFormat Format;  // only for a filter, and then of one listing
};

// Read before the console starts. --help and --version end the program with
// exit code 0, a usage error with one line on standard error and exit code
// 64, none of them touching the terminal. summary: what the program does,
// for --help, a text of the catalogue (marked N_). listings: where the
// listings' options go, for the program that has them; without it they are
// unknown options.
void ReadCommandLine(int argc, char** argv, const char* program, const char* summary,
                     ListingOptions* listings = nullptr);

// The name given on the command line ("-" gives the empty one); false when
// none was given. The name stays in argv for the whole run.
bool GivenName(std::string_view& name);

// The keys of the given name and then Enter, one per call; false once they
// are all taken, when no name was given, or when the name is longer than
// the line editor takes.
bool NextGivenKey(Key& key);
// A given name longer than the line editor takes, once: the prompt shows it
// whole instead of replaying its keys.
bool TakeLongGivenName(std::string_view& name);
