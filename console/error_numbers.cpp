// The system's error numbers for what errno says of an open or a read.
#include <errno.h>
#include <sys/stat.h>

#include <cstring>

#include "console/textfile.h"

int OpenErrorNumber(int error, const char* path) {
  switch (error) {
    case ENOENT: {
      // A missing directory along the path is "path not found".
      const char* slash = std::strrchr(path, '/');
      if (slash == nullptr || slash == path) return 2;
      char dir[512];
      size_t len = static_cast<size_t>(slash - path);
      if (len >= sizeof dir) return 3;
      std::memcpy(dir, path, len);
      dir[len] = '\0';
      struct stat st;
      return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return 5;
    case EIO: return 161;
    default: return 162;
  }
}

int ReadErrorNumber(int error) {
  switch (error) {
    case EIO: return 161;
    case EISDIR: return 5;
    default: return 162;
  }
}
