// Completion of a file name being typed, against the file system: the names
// in the directory of its last component that begin with that component, as
// a shell finds them. Pure, apart from reading directories.
#pragma once

#include <cstddef>
#include <string_view>

constexpr size_t kMaxNameBytes = 255;  // one name in a directory

// The typed text becomes its first Keep bytes followed by Tail.
struct Completion {
  bool Found;         // false: no name matches, or the directory cannot be read
  int Matches;        // names that match (CompleteName)
  size_t Keep;        // the directory part, as typed, ~ included
  size_t NameLength;  // bytes of Tail that belong to the name: all but a directory's '/'
  size_t TailLength;
  char Tail[kMaxNameBytes + 2];
};

// The longest common prefix of the matching names in place of the last
// component; a directory that is the only match gets a '/'. Names that begin
// with '.' match only a component that does, and names holding control
// characters, which cannot stand on the line, match nothing. A typed ~ or
// ~user alone names that home directory.
Completion CompleteName(std::string_view typed);

// The matching name that follows after in byte order (the first when after
// is empty), a directory with its '/'; not Found past the last.
Completion NextMatch(std::string_view typed, std::string_view after);
