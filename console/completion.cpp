#include "console/completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "console/home.h"
#include "console/keys.h"

namespace {

// The typed text split at its last '/', and the directory to read.
struct Place {
  size_t Keep;
  std::string_view Last;  // the last component
  char Dir[kMaxPath];     // expanded, "." for the current one
  size_t DirLength;
};

// The directory of typed, open for reading (nullptr when it cannot be), and
// what of typed the completion keeps.
DIR* OpenPlace(std::string_view typed, Place& place, Completion& c) {
  size_t slash = typed.rfind('/');
  place.Keep = slash == std::string_view::npos ? 0 : slash + 1;
  place.Last = typed.substr(place.Keep);
  if (place.Keep == 0) {
    std::memcpy(place.Dir, ".", 2);
  } else if (!ExpandHome(typed.substr(0, place.Keep), place.Dir, sizeof place.Dir)) {
    return nullptr;
  }
  place.DirLength = std::strlen(place.Dir);
  c.Keep = place.Keep;
  return opendir(place.Dir);
}

bool Matches(const char* name, std::string_view part) {
  if (name[0] == '.' && (part.empty() || part[0] != '.')) return false;
  if (!std::string_view(name).starts_with(part)) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return false;
  }
  return true;
}

bool IsDirectory(const Place& place, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  char path[kMaxPath + kMaxNameBytes + 2];
  size_t name = std::strlen(entry->d_name);
  if (place.DirLength + 1 + name >= sizeof path) return false;
  std::memcpy(path, place.Dir, place.DirLength);
  path[place.DirLength] = '/';
  std::memcpy(path + place.DirLength + 1, entry->d_name, name + 1);
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void SetTail(Completion& c, const char* name, size_t length, bool directory) {
  std::memcpy(c.Tail, name, length);
  c.NameLength = length;
  c.TailLength = length;
  if (directory) c.Tail[c.TailLength++] = '/';
}

// Bytes of name[0, length) up to the last whole character, so that a prefix
// common to two names never ends inside one.
size_t WholeCharacters(const char* name, size_t full, size_t length) {
  size_t at = 0;
  while (at < length) {
    size_t size = CharSize(name + at, full - at);
    if (at + size > length) break;
    at += size;
  }
  return at;
}

// ~ or ~user with no '/': the home directory itself, which only wants its '/'.
bool CompleteHome(std::string_view typed, Completion& c) {
  if (typed.empty() || typed[0] != '~' || typed.find('/') != std::string_view::npos) return false;
  char path[kMaxPath];
  if (!ExpandHome(typed, path, sizeof path) || typed == path) return false;
  struct stat st;
  c.Found = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  c.Matches = c.Found ? 1 : 0;
  c.Keep = typed.size();
  SetTail(c, "", 0, c.Found);
  return true;
}

}  // namespace

Completion CompleteName(std::string_view typed) {
  Completion c{};
  if (CompleteHome(typed, c)) return c;
  Place place;
  DIR* dir = OpenPlace(typed, place, c);
  if (dir == nullptr) return c;
  char first[kMaxNameBytes + 1];
  size_t firstLength = 0;
  size_t common = 0;
  bool directory = false;
  while (const dirent* entry = readdir(dir)) {
    if (!Matches(entry->d_name, place.Last)) continue;
    size_t length = std::strlen(entry->d_name);
    if (c.Matches++ == 0) {
      std::memcpy(first, entry->d_name, length);
      firstLength = common = length;
      directory = IsDirectory(place, entry);
      continue;
    }
    size_t same = 0;
    while (same < common && same < length && first[same] == entry->d_name[same]) ++same;
    common = same;
  }
  closedir(dir);
  if (c.Matches == 0) return c;
  c.Found = true;
  // A typed stray byte stays, even where it is the start of a longer character.
  size_t whole = WholeCharacters(first, firstLength, common);
  if (whole < place.Last.size()) whole = place.Last.size();
  SetTail(c, first, whole, c.Matches == 1 && directory);
  return c;
}

Completion NextMatch(std::string_view typed, std::string_view after) {
  Completion c{};
  Place place;
  DIR* dir = OpenPlace(typed, place, c);
  if (dir == nullptr) return c;
  char best[kMaxNameBytes + 1];
  size_t bestLength = 0;
  bool directory = false;
  while (const dirent* entry = readdir(dir)) {
    if (!Matches(entry->d_name, place.Last)) continue;
    std::string_view name(entry->d_name);
    if (name <= after || (c.Found && name >= std::string_view(best, bestLength))) continue;
    c.Found = true;
    std::memcpy(best, name.data(), name.size());
    bestLength = name.size();
    directory = IsDirectory(place, entry);
  }
  closedir(dir);
  if (c.Found) SetTail(c, best, bestLength, directory);
  return c;
}
