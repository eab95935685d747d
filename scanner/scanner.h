// The word reader: a letter followed by letters, digits and underscores,
// accented Portuguese letters of code page 850 taken as their plain letters,
// delivered in upper case and cut to 255 characters.
#pragma once

#include "console/console.h"
#include "console/textfile.h"

// The choice of a text's code looks at up to this many bytes from its
// first byte from 80 hex up.
constexpr size_t kCodeChoiceBytes = 4096;

// Reads the next word of in into word. False when the text ended before a
// word began; word is then empty.
bool ReadWord(TextInput& in, BoundedString& word);
