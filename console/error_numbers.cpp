// The system's error numbers for what errno says of an open or a read.
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstring>

#include "console/textfile.h"

RunErrorNumber OpenErrorNumber(int error, const char* path) {
  switch (error) {
    case ENOENT: {
      // A missing directory along the path is "path not found".
      const char* slash = std::strrchr(path, '/');
      if (slash == nullptr || slash == path) return kFileNotFound;
      char dir[PATH_MAX];
      size_t len = static_cast<size_t>(slash - path);
      if (len >= sizeof dir) return kPathNotFound;  // no system call takes such a folder
      std::memcpy(dir, path, len);
      dir[len] = '\0';
      struct stat st;
      return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kAccessDenied;
    case EIO: return kReadFault;
    default: return kDeviceError;
  }
}

RunErrorNumber ReadErrorNumber(int error) {
  switch (error) {
    case EIO: return kReadFault;
    case EISDIR: return kAccessDenied;
    default: return kDeviceError;
  }
}
