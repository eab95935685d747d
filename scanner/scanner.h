// The word reader: a letter followed by letters, digits and underscores,
// the 26 accented Portuguese letters taken as their plain letters, delivered
// in upper case and cut to 255 characters. A text is read in code page 850,
// Windows-1252 (which serves ISO-8859-1), UTF-8 or UTF-16, the code chosen
// from the text once, at its start for UTF-16 without a mark, else at its
// first byte from 80 hex up (code_choice.h), or given before it is opened
// (ReadTextsAs), as Mac Roman is. A line in UTF-8 inside a text of one byte
// per character, or the other way round, is read per character
// (characters.h).
//
// The reader's words, for its private files:
//   way      the instructions a block is classified with: AVX2, SSE2, or
//            portable 64-bit words (ways.h, way_*.cpp), chosen once per
//            machine; every way gives the same words.
//   block    64 bytes of the buffer, looked at as masks of one bit per byte
//            (blocks.h); a vector is what one instruction of the way takes.
//   marks    a block's words found once, where a call begins: their starts
//            and ends and the bytes upper-cased, kept between calls in the
//            TextInput's room for them, so that most calls only take the
//            next word (read_marks.h, marked.h).
//   careful  the whole rule byte by byte (careful.cpp), where a byte must be
//            looked at on its own: a 26, a byte of a code still to be
//            decided, UTF-8's combining marks and sequences cut by a block's
//            end or followed by a 26; also for words longer than a block and
//            near the buffer's end.
#pragma once

#include "console/console.h"
#include "console/textfile.h"

// The choice of a text's code looks at up to this many bytes from its
// first byte from 80 hex up.
constexpr size_t kCodeChoiceBytes = 4096;

// The order of the UTF-16 units of a text that begins with the n bytes at
// first (kCodeChoiceBytes of them, or the whole text when it is shorter):
// by its byte-order mark, or, with none, when most of its units have their
// zero byte at the same side and the others look like text; None when the
// text is read otherwise. A text read so cannot be cut into parts.
UnitOrder Utf16OrderOfStart(const uint8_t* first, size_t n);

// Reads the next word of in into word. False when the text ended before a
// word began; word is then empty.
bool ReadWord(TextInput& in, BoundedString& word);
