// What a way of the word reader defines before it includes the reader that
// is written once for every way (read_marks.h), checked by the compiler one
// piece to a line: a missing piece is named where it is asked for here.
// Private to the word reader.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "console/textfile.h"
#include "scanner/blocks.h"

#ifndef BLOCK_TARGET
#error "a way defines BLOCK_TARGET, the instruction set its functions need (empty for none), first"
#endif

namespace {

static_assert(std::same_as<decltype(kVectorBytes), const size_t>,
              "a way defines constexpr size_t kVectorBytes: the bytes StoreVector takes");
static_assert(kBlock % kVectorBytes == 0, "a way's vectors fill a block of 64 bytes");
static_assert(std::same_as<decltype(kTakesAccents), const bool>,
              "a way defines constexpr bool kTakesAccents: whether its ClassifyBlock fills Folded, Pairs, Leads "
              "and Combining itself");
static_assert(
    requires(const uint8_t* p, char* out) { StoreVector(p, out); },
    "a way defines void StoreVector(const uint8_t*, char*): kVectorBytes bytes upper-cased");
static_assert(
    requires(const uint8_t* p) {
      { ClassifyBlock<TextCode::Undecided>(p) } -> std::same_as<Classes>;
    },
    "a way defines template <TextCode> Classes ClassifyBlock(const uint8_t*): a whole block's kinds in a code");

}  // namespace
