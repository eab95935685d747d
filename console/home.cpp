#include "console/home.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace {

// The home of user, or of whoever runs the program when user is empty;
// nullptr when there is none.
const char* HomeOf(std::string_view user) {
  if (user.empty()) {
    // An empty HOME says nothing: "~/x" must not become "/x".
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    struct passwd* pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0' ? pw->pw_dir : nullptr;
  }
  char name[256];
  if (user.size() >= sizeof name) return nullptr;
  std::memcpy(name, user.data(), user.size());
  name[user.size()] = '\0';
  struct passwd* pw = getpwnam(name);
  return pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0' ? pw->pw_dir : nullptr;
}

bool Join(std::string_view head, std::string_view tail, char* path, size_t room) {
  if (head.size() + tail.size() >= room) return false;
  if (!head.empty()) std::memcpy(path, head.data(), head.size());
  if (!tail.empty()) std::memcpy(path + head.size(), tail.data(), tail.size());
  path[head.size() + tail.size()] = '\0';
  return true;
}

}  // namespace

bool ExpandHome(std::string_view name, char* path, size_t room) {
  if (!name.empty() && name[0] == '~') {
    size_t slash = name.find('/');
    if (slash == std::string_view::npos) slash = name.size();
    const char* home = HomeOf(name.substr(1, slash - 1));
    if (home != nullptr) return Join(home, name.substr(slash), path, room);
  }
  return Join({}, name, path, room);
}
