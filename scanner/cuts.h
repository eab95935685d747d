// Where a text may be cut into pieces that read as the whole text does, and
// what its first bytes say of its code: for counting a text in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/utf16.h"

// A window of this many bytes is looked at for a cut.
constexpr size_t kCutWindow = 4096;
constexpr size_t kNoCut = SIZE_MAX;

// Where, in the n bytes at b, a text may be cut: behind a character below
// 80 hex that ends every word and is no 26, whose next character is no 26
// either (a 26 there would end the text for one reader and be passed by
// the piece that begins with it). In UTF-16 (order Little or Big) the
// characters are units from the window's start, which lies on a unit.
// kNoCut when the window holds no such place.
size_t CutAfter(const uint8_t* b, size_t n, UnitOrder order);

// The byte order of UTF-16 that a text's first n bytes (kCodeChoiceBytes
// of them, or all of a shorter text) show, as the reader decides it at the
// text's start: by a mark, or without one by the zero bytes of its units;
// None for a text read byte by byte.
UnitOrder TextUnitOrder(const uint8_t* b, size_t n);

// The first of the n bytes at which a text's code is decided: its first
// byte from 80 hex up; n when there is none.
size_t WhereCodeIsDecided(const uint8_t* b, size_t n);
