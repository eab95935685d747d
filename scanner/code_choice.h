// Which code a text is in, decided once: UTF-16 without a mark at its
// start, by the zero bytes of its units; else at its first byte from 80 hex
// up, UTF-16 by its byte-order mark, UTF-8 by a well-formed sequence there,
// and otherwise code page 850 or Windows-1252 by the weight of the accented
// letters in a window of the text. Private to the word reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/textfile.h"
#include "scanner/scanner.h"

// The bytes the choice between code page 850 and Windows-1252 looks at.
constexpr size_t kChoiceWindow = kCodeChoiceBytes;

// Code page 850 or Windows-1252 for the n bytes at w, whose first is from
// 80 hex up; before is the byte in front of them.
TextCode WeighSingleByteCodes(const uint8_t* w, size_t n, uint8_t before);

// Where a text not yet decided begins: UTF-16 without a mark when its
// first bytes say so (Utf16OrderOfStart), read so from there; otherwise the
// code is left to its first byte from 80 hex up. Typed text is never UTF-16.
void DecideAtStart(TextInput& in);

// Decides the code of in at p, its first byte from 80 hex up, reading ahead
// as far as the choice needs. The buffer may move or be read as UTF-16 from
// p on: p follows it.
void DecideCode(TextInput& in, const uint8_t*& p, uint8_t before);
