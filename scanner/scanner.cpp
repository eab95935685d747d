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
  __builtin_cpu_init();  // this may run before the library's own constructors
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#endif
}

// Tested once, before main: the test took six instructions of every word.
const bool kHasAvx2 = HasAvx2();

}  // namespace

Way ChosenWay() { return kHasAvx2 ? Way::Avx2 : Way::Sse2; }

bool ReadWord(TextInput& in, BoundedString& word) {
  if (kHasAvx2) return ReadWordAvx2(in, word);
  return ReadWordSse2(in, word);
}

#else

Way ChosenWay() { return Way::Portable; }

bool ReadWord(TextInput& in, BoundedString& word) { return ReadWordPortable(in, word); }

#endif
