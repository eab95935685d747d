// The SSE2 way: a block is four 16-byte vectors.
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

uint64_t Lanes(__m128i x, int quarter) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))) << (16 * quarter);
}

Block ClassifyBlock(const uint8_t* p) {
  Block b{0, 0};
  for (int quarter = 0; quarter < 4; ++quarter) {
    __m128i x = Load(p + 16 * quarter);
    __m128i letters = PlainLetters(x);
    // A byte from 80 hex up has its top bit set already.
    __m128i stops = _mm_or_si128(_mm_or_si128(letters, x), _mm_cmpeq_epi8(x, Bytes(kEndByte)));
    __m128i taken = _mm_or_si128(_mm_or_si128(letters, InRange(x, '0', 10)), _mm_cmpeq_epi8(x, Bytes('_')));
    b.Stops |= Lanes(stops, quarter);
    b.Others |= Lanes(taken, quarter);
  }
  b.Others = ~b.Others;
  return b;
}

constexpr size_t kLook = 16;
constexpr bool kLooksAtAccents = false;

template <TextCode>
Look LookAt(const uint8_t* p) {
  __m128i x = Load(p);
  __m128i letters = PlainLetters(x);
  __m128i stops = _mm_or_si128(_mm_or_si128(letters, x), _mm_cmpeq_epi8(x, Bytes(kEndByte)));
  __m128i taken = _mm_or_si128(_mm_or_si128(letters, InRange(x, '0', 10)), _mm_cmpeq_epi8(x, Bytes('_')));
  return Look{Lanes(stops, 0), ~Lanes(taken, 0), 0};
}

// The look from p upper-cased at out.
void StoreLook(const uint8_t* p, char* out) {
  __m128i x = Load(p);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(x, _mm_and_si128(InRange(x, 'a', 26), Bytes(0x20))));
}

// The block from p upper-cased at out.
void StoreUpper(const uint8_t* p, char* out) {
  for (int quarter = 0; quarter < 4; ++quarter) StoreLook(p + 16 * quarter, out + 16 * quarter);
}

}  // namespace

#include "scanner/read_blocks.h"

bool ReadWordSse2(TextInput& in, BoundedString& word) { return ReadWordInBlocks(in, word); }

#endif
