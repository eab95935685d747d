// A whole block's kinds for the ways that leave the accented letters to the
// reader's tables, from the kinds of its vectors, written once for them: the
// way's file defines kVectorBytes, Kinds, KindsOf and MaskOf (a vector's
// lanes as the low bits of a mask) before it includes this. Private to the
// word reader.
#pragma once

#include "scanner/blocks.h"

namespace {

constexpr bool kTakesAccents = false;

template <TextCode>
[[gnu::always_inline]] inline Classes ClassifyBlock(const uint8_t* p) {
  Classes c{};
  for (size_t i = 0; i < static_cast<size_t>(kBlock); i += kVectorBytes) {
    Kinds k = KindsOf(p + i);
    c.Letters |= MaskOf(k.Letters) << i;
    c.Word |= MaskOf(k.Word) << i;
    c.EndBytes |= MaskOf(k.EndBytes) << i;
    c.High |= MaskOf(k.High) << i;
  }
  return c;
}

}  // namespace
