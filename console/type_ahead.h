// Keys typed ahead of typed text: the raw keys the program had queued before
// the terminal went back to its own editing mode, taken as that mode would
// have taken them. Pure, so that it can be driven with any mode.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

// Echo of the keys at most this many times their count: a character and
// its erasing each echo at most six bytes.
constexpr size_t kTypeAheadEchoPerKey = 8;

struct TypeAhead {
  size_t Used;        // bytes of the keys taken
  size_t Got;         // bytes of text: up to the end of one line at most
  bool Ended;         // an end-of-file key on an empty line: the text ends
  size_t EchoLength;  // what the terminal's echo would have shown
};

// Takes keys[0, count) into text (room bytes), and into echo (room for
// count * kTypeAheadEchoPerKey + 2 bytes) what the screen shows for them.
TypeAhead TakeTypeAhead(const uint8_t* keys, size_t count, const struct termios& mode, uint8_t* text, size_t room,
                        char* echo);
