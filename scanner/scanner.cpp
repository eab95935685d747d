// ReadWord takes the way of the widest instructions the machine has, by a
// plain test of the processor's features; a build for a machine known to
// have AVX2 and BMI2 takes that way with no test.
#include "scanner/scanner.h"

#include "scanner/ways.h"

#if defined(WORDS_HAVE_X86_WAYS)

namespace {

bool HasAvx2() {
#if defined(WORDS_WITHOUT_AVX2)
  return false;
#elif defined(__AVX2__) && defined(__BMI__) && defined(__BMI2__)
  return true;
#else
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#endif
}

}  // namespace

Way ChosenWay() { return HasAvx2() ? Way::Avx2 : Way::Sse2; }

bool ReadWord(TextInput& in, BoundedString& word) {
  if (ChosenWay() == Way::Avx2) return ReadWordAvx2(in, word);
  return ReadWordSse2(in, word);
}

#else

Way ChosenWay() { return Way::Portable; }

bool ReadWord(TextInput& in, BoundedString& word) { return ReadWordPortable(in, word); }

#endif
