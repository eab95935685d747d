// The user's locale for messages only: a locale object of their own, taken
// in with uselocale around each look-up, so that the process's locale stays
// "C" and no byte of the dialogue, the reader or the listings can follow
// LC_CTYPE, LC_COLLATE or LC_NUMERIC. LC_CTYPE is in the object for the
// charset that gettext and strerror convert their words to.
#include "console/messages.h"

#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

const char* gProgram = "";

// The catalogues lie at WORDS_LOCALE_FROM_PROGRAM from the program's own
// directory, where it is installed and in the build tree alike, so that an
// installed tree may move and the build tree speaks as it.
void BindCatalogue() {
  char dir[PATH_MAX + sizeof WORDS_LOCALE_FROM_PROGRAM + 1];
  ssize_t n = readlink("/proc/self/exe", dir, PATH_MAX);
  if (n <= 0) return;
  size_t slash = std::string_view(dir, static_cast<size_t>(n)).rfind('/');
  if (slash == std::string_view::npos) return;
  std::memcpy(dir + slash + 1, WORDS_LOCALE_FROM_PROGRAM, sizeof WORDS_LOCALE_FROM_PROGRAM);
  bindtextdomain(WORDS_TEXT_DOMAIN, dir);
}

// Null where the environment names a locale the system lacks: the messages
// are then the C locale's, as for any program whose setlocale fails.
locale_t UserLocale() {
  static const locale_t user = [] {
    locale_t taken = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", nullptr);
    if (taken != nullptr) BindCatalogue();
    return taken;
  }();
  return user;
}

}  // namespace

const char* Translated(const char* text) {
  locale_t user = UserLocale();
  if (user == nullptr) return text;
  locale_t before = uselocale(user);
  const char* translated = dgettext(WORDS_TEXT_DOMAIN, text);
  uselocale(before);
  return translated;
}

const char* SystemError(int cause) {
  locale_t user = UserLocale();
  return user != nullptr ? strerror_l(cause, user) : std::strerror(cause);
}

void SetProgramName(const char* program) { gProgram = program; }

const char* ProgramName() { return gProgram; }
