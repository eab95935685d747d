// The careful way of the word reader: the whole rule character by character,
// refilling the buffer as it empties. Taken near the buffer's end, where no
// whole block is left to look at, and for the tail of a long word. Private
// to the word reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/textfile.h"

// How far a call has come when it goes on carefully.
enum Phase { kNothingTaken, kSeeking, kInWord };

// Leaves the text at p and the word at len characters; true when there is a
// word.
inline bool Finish(TextInput& in, BoundedString& word, const uint8_t* p, size_t len) {
  in.Pos = static_cast<size_t>(p - in.Buffer);
  word.Length = static_cast<uint8_t>(len);
  return len > 0;
}

// Goes on from phase at p, with len characters of the word kept; before is
// the byte in front of p in the word, or 0.
bool ReadWordCarefully(TextInput& in, BoundedString& word, const uint8_t* p, size_t len, Phase phase, uint8_t before);
