// A leading ~ in a file name, as a shell expands it: ~ and ~/... are the
// user's home directory ($HOME, else the password database), ~user/... that
// user's. Nothing else in a name is interpreted.
#pragma once

#include <limits.h>

#include <cstddef>
#include <string_view>

// Room for any name once expanded: a home directory as long as the system
// takes and the 255 bytes of a typed name.
constexpr size_t kMaxPath = PATH_MAX + 256;

// The path to open for name, NUL-terminated in path; a name that does not
// begin with a ~ that names a home comes back as it is. False when the path
// needs more than room bytes.
bool ExpandHome(std::string_view name, char* path, size_t room);
