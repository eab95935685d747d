// Inside the tree module: a word's key as the index holds it (its length and
// first 15 characters in two numbers), its hash, and the comparisons of a
// word with a node.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tree/counting.h"

// Eight bytes, the first in the low bits.
inline uint64_t Load8(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void Store8(void* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// What a key keeps of the eight bytes of the length and characters 1 to
// 7, and of characters 8 to 15, for words of each length up to 16: the
// bytes behind a shorter word are zeros.
struct KeyMask {
  uint64_t Head;
  uint64_t Next;
};

constexpr uint64_t LowBytesMask(size_t n) { return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; }

constexpr std::array<KeyMask, 17> MakeKeyMasks() {
  std::array<KeyMask, 17> masks{};
  for (size_t len = 0; len <= 16; ++len) masks[len] = {LowBytesMask(len + 1), LowBytesMask(len > 7 ? len - 7 : 0)};
  return masks;
}

constexpr std::array<KeyMask, 17> kKeyMasks = MakeKeyMasks();

// Multiplication carries every bit below a bit into it, and the slot is
// the product's top bits; folding the top half onto the bottom one first
// lets the top bits of the characters reach them too. It is short enough
// not to hold up the slot's load.
inline uint64_t Fold(uint64_t x) { return x ^ x >> 32; }

// The hash of a word from its first 16 bytes and, past the 15th character,
// the rest of its characters, eight at a time; the last piece ends at the
// word's end and may overlap the one before.
inline uint64_t HeadHash(uint64_t head, uint64_t next) { return Fold(head) * gHashKey.A + Fold(next) * gHashKey.B; }

inline uint64_t TailHash(uint64_t hash, const char* chars, size_t len) {
  size_t i = 15;
  for (; i + 8 <= len; i += 8) hash = (hash ^ Fold(Load8(chars + i))) * gHashKey.A;
  if (i < len) hash = (hash ^ Fold(Load8(chars + len - 8))) * gHashKey.A;
  return hash;
}

// A word of up to 15 characters is whole in its slot; only a longer one
// needs its node.
inline uint64_t HashOfSlot(const IndexSlot& slot) {
  uint64_t hash = HeadHash(slot.Head, slot.Next);
  size_t len = slot.Head & 0xff;
  return len > 15 ? TailHash(hash, slot.Node->Chars, len) : hash;
}

inline size_t LengthOf(const WaitingWord& w) { return w.Head & 0xff; }

// Words longer than 15 characters are few: their tail is hashed and kept
// apart from the common path.
[[gnu::noinline]] inline void KeepTail(WaitingWord& k, char* chars, const BoundedString& w) {
  k.Hash = TailHash(k.Hash, w.Chars, w.Length);
  std::memcpy(chars, w.Chars, w.Length);
}

// A word to count: its first 16 bytes as an index slot holds them (the
// length byte, then the characters, zeros after a shorter word), and its
// hash; a longer word is kept whole in chars. The characters are read
// eight at a time, as the word reader writes them; words of every length
// come mixed, so the bytes kept come from a table, not from a branch.
[[gnu::always_inline]] inline void MakeHeadKey(WaitingWord& k, const BoundedString& w, const KeyMask& mask) {
  k.Head = (Load8(w.Chars) << 8 | w.Length) & mask.Head;
  k.Next = Load8(w.Chars + 7) & mask.Next;
  k.Hash = HeadHash(k.Head, k.Next);
}

[[gnu::always_inline]] inline void MakeKey(WaitingWord& k, char* chars, const BoundedString& w) {
  MakeHeadKey(k, w, kKeyMasks[w.Length < 16 ? w.Length : 16]);
  if (w.Length > 15) KeepTail(k, chars, w);
}

// Whether node, whose first 16 bytes are w's, holds w: words of up to 15
// characters are whole in those bytes; only longer ones read the node.
[[gnu::noinline]] inline bool SameLongTail(const Node& node, size_t len, const char* chars) {
  // Eight at a time from the 16th; the last eight end at the word's end.
  size_t i = 15;
  for (; i + 8 <= len; i += 8) {
    if (Load8(node.Chars + i) != Load8(chars + i)) return false;
  }
  return i == len || Load8(node.Chars + len - 8) == Load8(chars + len - 8);
}

inline bool SameTail(const Node& node, const WaitingWord& w, const char* chars) {
  size_t len = LengthOf(w);
  return len <= 15 || SameLongTail(node, len, chars);
}
