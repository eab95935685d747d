// A whole block's kinds for the ways that take every byte from 80 hex up on
// its own in either code, from the kinds of its parts, written once for
// them: the way's file defines kPart, Kinds, KindsOf and MaskOf (a part's
// lanes as the low bits of a mask) before it includes this. Private to the
// word reader.
#pragma once

#include "scanner/blocks.h"

namespace {

template <TextCode>
[[gnu::always_inline]] inline Classes ClassifyBlock(const uint8_t* p) {
  Classes c{0, 0, 0, 0, 0};
  for (size_t i = 0; i < static_cast<size_t>(kBlock); i += kPart) {
    Kinds k = KindsOf(p + i);
    c.Letters |= MaskOf(k.Letters) << i;
    c.Word |= MaskOf(k.Word) << i;
    c.Specials |= MaskOf(k.Specials) << i;
  }
  return c;
}

}  // namespace
