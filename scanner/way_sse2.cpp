// The SSE2 way: a block is four vectors of 16 bytes each.
#include "scanner/ways.h"

#if defined(WORDS_HAVE_X86_WAYS)

#include <emmintrin.h>

#include "scanner/blocks.h"

#define BLOCK_TARGET

namespace {

__m128i Bytes(int c) { return _mm_set1_epi8(static_cast<char>(c)); }

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Lanes from lo to lo + count - 1, moved to the bottom of the signed bytes,
// where one comparison bounds them.
__m128i InRange(__m128i x, int lo, int count) {
  return _mm_cmplt_epi8(_mm_add_epi8(x, Bytes(0x80 - lo)), Bytes(count - 0x80));
}

// Setting the bit of case makes no other byte a lower-case letter.
__m128i PlainLetters(__m128i x) { return InRange(_mm_or_si128(x, Bytes(0x20)), 'a', 26); }

uint64_t MaskOf(__m128i lanes) { return static_cast<uint32_t>(_mm_movemask_epi8(lanes)); }

constexpr size_t kVectorBytes = 16;

// A vector's letters, word bytes, 26s and bytes from 80 hex up.
struct Kinds {
  __m128i Letters;
  __m128i Word;
  __m128i EndBytes;
  __m128i High;
};

[[gnu::always_inline]] inline Kinds KindsOf(const uint8_t* p) {
  __m128i x = Load(p);
  __m128i letters = PlainLetters(x);
  __m128i word = _mm_or_si128(_mm_or_si128(letters, InRange(x, '0', 10)), _mm_cmpeq_epi8(x, Bytes('_')));
  // A byte from 80 hex up has its top bit set already.
  return Kinds{letters, word, _mm_cmpeq_epi8(x, Bytes(kEndByte)), x};
}

// The vector from p upper-cased at out.
[[gnu::always_inline]] inline void StoreVector(const uint8_t* p, char* out) {
  __m128i x = Load(p);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(x, _mm_and_si128(InRange(x, 'a', 26), Bytes(0x20))));
}

}  // namespace

#include "scanner/classify_vectors.h"
#include "scanner/read_marks.h"

bool ReadWordSse2(TextInput& in, BoundedString& word) { return ReadWordMarked(in, word); }

#endif
