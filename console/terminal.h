// What the text files need of the terminal; not for the programs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "console/console.h"

// True when fd is the terminal the dialogue runs on.
bool IsOurTerminal(int fd);
// Reads typed lines from our terminal in its own editing mode, up to Ctrl-D.
ssize_t ReadTypedText(uint8_t* buffer, size_t size, Where at);
