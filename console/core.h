// What the console's services share of its core: the screen buffer and the
// cursor's column in its line, the key queue, Ctrl-Break, typed text. Not for
// the programs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/keys.h"

// Appends to the screen buffer; a full buffer is sent first.
void PutScreen(const char* data, size_t size, Where at);
// Columns written since the cursor last stood at the start of a line.
uint64_t LineColumns();
void AddLineColumns(uint64_t count);
void AtLineStart();

// The next key, waiting for it; Ctrl-C ends the program as Ctrl-Break.
Key NextKey(Where at);
// Ctrl-Break: the screen output so far, ^C unless the terminal showed it
// already, CR LF, exit code 255.
[[noreturn]] void Break(bool shown = false);

// Typed lines from our terminal in its own editing mode, up to Ctrl-D; -1
// and errno when the read fails.
ssize_t ReadTypedText(uint8_t* buffer, size_t size, Where at);
