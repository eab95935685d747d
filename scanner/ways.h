// The ways of the word reader, one per instruction set that classifies its
// blocks, and which one ReadWord takes on this machine. Each gives exactly
// what ReadWord gives. Private to the word reader, its tests and benchmarks.
#pragma once

#include "console/console.h"
#include "console/textfile.h"

// Eight bytes at a time in 64-bit words: any machine.
bool ReadWordPortable(TextInput& in, BoundedString& word);

#if defined(__SSE2__)
#define WORDS_HAVE_X86_WAYS 1
// Sixteen bytes at a time.
bool ReadWordSse2(TextInput& in, BoundedString& word);
// Thirty-two bytes at a time; only where the machine has AVX2 and BMI2.
bool ReadWordAvx2(TextInput& in, BoundedString& word);
#endif

enum class Way { Portable, Sse2, Avx2 };

// The way ReadWord takes.
Way ChosenWay();
