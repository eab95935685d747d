// Thirty-two lanes of one byte, for the AVX2 way, kept in memory in a file
// of their own. Where a compiler sees such a vector's value, it builds it
// from an integer register at every call of the reader, three instructions
// each; read from memory, it folds into the instructions that use it.
// Private to the word reader.
#pragma once

#include <array>
#include <cstdint>

struct alignas(32) Repeated {
  uint8_t Lanes[32];
};

// Indexed by the byte.
extern const std::array<Repeated, 256> kRepeated;
