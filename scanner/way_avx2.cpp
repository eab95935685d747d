// The AVX2 way: a block is two vectors of 32 bytes each, and its
// classes take the accented letters of the text's code. Its functions
// alone use AVX2 and BMI2, so the reader runs where they are missing.
#include "scanner/ways.h"

#if defined(WORDS_HAVE_X86_WAYS)

#include <immintrin.h>

#include "scanner/blocks.h"
#include "scanner/characters.h"

#define BLOCK_TARGET [[gnu::target("avx2,bmi,bmi2")]]

namespace {

// A set of bytes from 80 hex up, looked up by their two halves: the lane of
// the low half holds one bit for each high half from First up, which the
// high half's lane holds alone.
struct alignas(32) Halves {
  uint8_t Lanes[32];
};

struct ByteSet {
  Halves Low;
  Halves High;
};

// The accented letters of code page 850 or of Windows-1252, or the second
// bytes of those of UTF-8, behind C3; first: the lowest high half of the
// set's bytes.
constexpr ByteSet MakeSet(TextCode code, int first) {
  ByteSet s{};
  for (int i = first; i < 16; ++i) s.High.Lanes[i] = s.High.Lanes[16 + i] = static_cast<uint8_t>(1 << (i - first));
  for (int b = 0x80; b < 0x100; ++b) {
    bool in = code == TextCode::Utf8 ? b < 0xc0 && kUtf8Letter[b - 0x80] != 0 : ByteTable(code)[b] != 0;
    if (in) s.Low.Lanes[b & 15] = s.Low.Lanes[16 + (b & 15)] |= s.High.Lanes[b >> 4];
  }
  return s;
}

constexpr ByteSet kCodePageLetters = MakeSet(TextCode::CodePage850, 8);
constexpr ByteSet kWindowsLetters = MakeSet(TextCode::Windows1252, 0xc);
constexpr ByteSet kUtf8Letters = MakeSet(TextCode::Utf8, 8);

constexpr bool HasNoTopBit(const ByteSet& s) {
  for (uint8_t lane : s.Low.Lanes) {
    if (lane >= 0x80) return false;
  }
  return true;
}

constexpr bool HasAll(const ByteSet& s, TextCode code) {
  for (int b = 0x80; b < 0x100; ++b) {
    bool in = code == TextCode::Utf8 ? b < 0xc0 && kUtf8Letter[b - 0x80] != 0 : ByteTable(code)[b] != 0;
    if (in && (s.Low.Lanes[b & 15] & s.High.Lanes[b >> 4]) == 0) return false;
  }
  return true;
}

// No set reaches the high half of its First plus 7, so a lookup's top bit is
// never set and a signed comparison with 0 tells whether a byte is in it.
static_assert(HasNoTopBit(kCodePageLetters) && HasNoTopBit(kWindowsLetters) && HasNoTopBit(kUtf8Letters));
static_assert(HasAll(kCodePageLetters, TextCode::CodePage850) && HasAll(kWindowsLetters, TextCode::Windows1252) &&
              HasAll(kUtf8Letters, TextCode::Utf8));

// The set of a code of one byte per character.
constexpr const ByteSet& LettersOf(TextCode code) {
  return code == TextCode::Windows1252 ? kWindowsLetters : kCodePageLetters;
}

BLOCK_TARGET inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

BLOCK_TARGET inline __m256i Load(const Halves& h) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(h.Lanes));
}

BLOCK_TARGET inline __m256i Bytes(int c) { return _mm256_set1_epi8(static_cast<char>(c)); }

// Lanes from lo to lo + count - 1, moved to the bottom of the signed bytes,
// where one comparison bounds them.
BLOCK_TARGET inline __m256i InRange(__m256i x, int lo, int count) {
  return _mm256_cmpgt_epi8(Bytes(count - 0x80), _mm256_add_epi8(x, Bytes(0x80 - lo)));
}

// Setting the bit of case makes no other byte a lower-case letter.
BLOCK_TARGET inline __m256i PlainLetters(__m256i x) { return InRange(_mm256_or_si256(x, Bytes(0x20)), 'a', 26); }

BLOCK_TARGET inline __m256i InSet(__m256i x, const ByteSet& set) {
  __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), Bytes(15));
  __m256i bits = _mm256_and_si256(_mm256_shuffle_epi8(Load(set.Low), _mm256_and_si256(x, Bytes(15))),
                                  _mm256_shuffle_epi8(Load(set.High), high));
  return _mm256_cmpgt_epi8(bits, _mm256_setzero_si256());
}

BLOCK_TARGET inline uint64_t Mask(__m256i lanes) { return static_cast<uint32_t>(_mm256_movemask_epi8(lanes)); }

BLOCK_TARGET inline __m256i WordOf(__m256i x, __m256i letters) {
  return _mm256_or_si256(_mm256_or_si256(letters, InRange(x, '0', 10)), _mm256_cmpeq_epi8(x, Bytes('_')));
}

constexpr size_t kVectorBytes = 32;
constexpr bool kTakesAccents = true;

// A whole block in the text's code: the accented letters of code page 850
// and Windows-1252, and the first bytes of those of UTF-8 with its leads and
// combining marks; where the code is still to be decided, and in Mac Roman,
// none of them.
template <TextCode kCode>
BLOCK_TARGET [[gnu::always_inline]] inline Classes ClassifyBlock(const uint8_t* p) {
  Classes c{};
  uint64_t leads = 0, seconds = 0;
  for (size_t k = 0; k < static_cast<size_t>(kBlock); k += kVectorBytes) {
    __m256i x = Load(p + k);
    __m256i letters = PlainLetters(x);
    c.Letters |= Mask(letters) << k;
    c.Word |= Mask(WordOf(x, letters)) << k;
    c.EndBytes |= Mask(_mm256_cmpeq_epi8(x, Bytes(kEndByte))) << k;
    c.High |= Mask(x) << k;
    if constexpr (kCode == TextCode::CodePage850 || kCode == TextCode::Windows1252) {
      c.Folded |= Mask(InSet(x, LettersOf(kCode))) << k;
    }
    if constexpr (kCode == TextCode::Utf8) {
      // As signed bytes, C0 hex and up are the greatest of those from 80 up.
      c.Leads |= Mask(_mm256_cmpgt_epi8(x, Bytes(0xbf))) << k;
      c.Combining |= Mask(_mm256_cmpeq_epi8(x, Bytes(0xcc))) << k;
      leads |= Mask(_mm256_cmpeq_epi8(x, Bytes(0xc3))) << k;
      seconds |= Mask(InSet(x, kUtf8Letters)) << k;
    }
  }
  if constexpr (kCode == TextCode::Utf8) {
    c.Leads &= c.High;
    // A lead in the block's last lane has its second byte outside.
    c.Pairs = leads & seconds >> 1;
  }
  return c;
}

// The vector from p upper-cased at out.
BLOCK_TARGET [[gnu::always_inline]] inline void StoreVector(const uint8_t* p, char* out) {
  __m256i x = Load(p);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_sub_epi8(x, _mm256_and_si256(InRange(x, 'a', 26), Bytes(0x20))));
}

}  // namespace

#include "scanner/read_marks.h"

BLOCK_TARGET bool ReadWordAvx2(TextInput& in, BoundedString& word) { return ReadWordMarked(in, word); }

#endif
